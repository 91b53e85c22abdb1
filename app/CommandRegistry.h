#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CKorvoApp;
class CKorvoDoc;

// What a command acts on: the application and the active document (null when none).
struct CommandContext {
    CKorvoApp* app = nullptr;
    CKorvoDoc* doc = nullptr;
};

// Who handles a command: the application object, the active document, or the main frame.
enum class CommandOwner { Application, Document, Frame };

// One command: its id, its menu text, its handler and its enable and check rules. A command
// without a handler is not built yet: it stays greyed and running it is refused, naming it.
struct KorvoCommand {
    int id = 0;
    std::string menuText;
    CommandOwner owner = CommandOwner::Document;
    std::string accelerator;   // Qt key notation ("Ctrl+F", "F1"), "" for none
    std::function<void(CommandContext&)> handler;
    // Empty: enabled whenever the command is built (and, for a document command, a document
    // is active).
    std::function<bool(const CommandContext&)> enabled;
    // Empty: never checked.
    std::function<bool(const CommandContext&)> checked;
    // A menu text that follows the program's state; an empty answer keeps the text shown.
    std::function<std::optional<std::string>(const CommandContext&)> text;
    // Why a command that is not built yet stays greyed: what it waits for (shown as the
    // item's tip). "" for none.
    std::string tip;

    bool IsBuilt() const { return static_cast<bool>(handler); }
};

// The one table of commands that menus, toolbars, accelerators and tests share. Commands
// keep the order in which they were added.
class CommandRegistry {
public:
    // Adds a command, or replaces the one of the same id in place.
    void Add(KorvoCommand command);
    // Gives a registered command its handler and rules (the window layer binds the frame's
    // commands this way). False when the id is not registered.
    bool Bind(int id, std::function<void(CommandContext&)> handler,
              std::function<bool(const CommandContext&)> enabled = {},
              std::function<bool(const CommandContext&)> checked = {});

    // Says what a command that stays greyed waits for. False when the id is not registered.
    bool SetTip(int id, std::string tip);

    const KorvoCommand* Find(int id) const;
    // The first command with that menu text and owner.
    const KorvoCommand* FindByText(std::string_view menuText, CommandOwner owner) const;
    const std::vector<KorvoCommand>& Commands() const { return m_commands; }

    bool IsEnabled(int id, const CommandContext& context) const;
    bool IsChecked(int id, const CommandContext& context) const;
    // The text the command's menu item should show now; empty to keep the one it shows.
    std::optional<std::string> MenuText(int id, const CommandContext& context) const;
    // Runs the command when it is enabled. A command that is not built yet writes
    // "<menu text>: not available yet" through the application's prompts; an unknown id or a
    // disabled command does nothing. True when the handler ran.
    bool Execute(int id, CommandContext& context) const;

private:
    std::vector<KorvoCommand> m_commands;
    std::map<int, std::size_t> m_index;   // id -> position in m_commands
};

// Fills a registry with every command of the workbench: the application's open, settings
// and linking commands, the main frame's window commands and the document's commands. What
// later work has not built yet is registered without a handler.
void RegisterKorvoCommands(CommandRegistry& registry);

// Command ids used by code outside the table.
namespace KorvoCommandId {
inline constexpr int kAbout = 57664;
inline constexpr int kFileOpen = 57601;
inline constexpr int kPrintSetup = 57606;
inline constexpr int kPrint = 57607;
inline constexpr int kPrintFileSet = 32870;
inline constexpr int kOpenNewFiles = 32787;
inline constexpr int kOpenFileSet = 32789;
inline constexpr int kOpenMultiChannelFiles = 32938;
inline constexpr int kOpenAllRecursive = 32891;
inline constexpr int kImportMultiChannelFiles = 32940;
inline constexpr int kViewsLinked = 32866;
inline constexpr int kByRelativePosition = 32867;
inline constexpr int kToolbar = 59392;
inline constexpr int kFeatureGridToolbar = 32833;
inline constexpr int kSlideShowToolbar = 32834;
inline constexpr int kZoomToolbar = 32835;
inline constexpr int kOutputWindow = 32876;
inline constexpr int kTripleVectorWindow = 33035;
inline constexpr int kZoomIn = 32828;
inline constexpr int kZoomOut = 32788;
inline constexpr int kOriginalSize = 32829;
inline constexpr int kZoomRubberband = 32831;
inline constexpr int kZoomPrevious = 32832;
inline constexpr int kZoomCombo = 130;
inline constexpr int kImagePreProcessing = 32871;
inline constexpr int kBatchProcessImages = 32890;
inline constexpr int kEntropy = 32861;   // the first of the ImageProcessing menu
inline constexpr int kBalance = 32868;
inline constexpr int kFilter = 32887;
inline constexpr int kCrop = 32915;
inline constexpr int kPad = 33046;
inline constexpr int kUnwrapFromCylinder = 33055;
inline constexpr int kFabric = 32886;
inline constexpr int kHistogramAdjust = 32857;
inline constexpr int kSave = 57603;
inline constexpr int kSaveAs = 57604;
inline constexpr int kShowMekonData = 32934;
// The view's slideshow and generator commands.
inline constexpr int kPlay = 34010;
inline constexpr int kStop = 34011;
inline constexpr int kFaster = 34012;
inline constexpr int kSlower = 34013;
inline constexpr int kGenerateVoronoi2D = 34014;
inline constexpr int kSortingGenerate = 33039;   // the "Cell Sorting Setup" window
inline constexpr int kObjectDataSettings = 32777;
inline constexpr int kDisplay = 32776;
inline constexpr int kLayerDataSettings = 32852;
inline constexpr int kFeatureGrids = 32804;
inline constexpr int kLoadFeatureGrid = 32801;
inline constexpr int kSaveFeatureGrid = 32802;
inline constexpr int kAddFeatureLine = 32807;
inline constexpr int kAddFeatureButton = 32818;
inline constexpr int kDeleteLayer = 32848;   // the first of the Layers menu
inline constexpr int kLayerDisplaySettings = 32843;
inline constexpr int kDivideSegments = 32855;
inline constexpr int kSaveLayerData = 32844;
inline constexpr int kCreateWatershedIncr = 33018;   // the digitizing tool window
inline constexpr int kReplaceCellIDs = 33024;        // the cell-id replace window
inline constexpr int kLoadLayerData = 32845;
inline constexpr int kImportLayerData = 32854;
}  // namespace KorvoCommandId

/*
 * Checks a bounded list of recent strings, first in memory and then through a profile file. The
 * second test saves one list, loads it into another, then saves a shortened list over the same
 * section, so its steps build on each other and cannot be reordered.
 */
#include "app/MostRecentList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/Profile.h"

namespace {

using Texts = std::vector<std::string>;

TEST(MostRecentList, NewestFirstEachOnceOldestDroppedWhenFull) {
    MostRecentList zoom(10);
    for (const char* text : {"400%", "200%", "100%", "50%"}) EXPECT_EQ(zoom.Add(text), 0);
    EXPECT_EQ(zoom.Entries(), (Texts{"50%", "100%", "200%", "400%"}));

    EXPECT_EQ(zoom.Add("200%"), 0);   // already there: moves up, the list does not grow
    EXPECT_EQ(zoom.Entries(), (Texts{"200%", "50%", "100%", "400%"}));

    EXPECT_EQ(zoom.Add(""), -1);
    EXPECT_EQ(zoom.Entries().size(), 4u);

    MostRecentList full(10);
    for (int k = 1; k <= 11; ++k) full.Add(std::to_string(k));
    ASSERT_EQ(full.Entries().size(), 10u);
    EXPECT_EQ(full.Entries().front(), "11");
    EXPECT_EQ(full.Entries().back(), "2");   // "1", the oldest, went
}

TEST(MostRecentList, RecentFilesRoundTripThroughTheProfile) {
    // The process id in the folder name keeps test processes running side by side out of each
    // other's profile.
    const auto folder = std::filesystem::temp_directory_path() / ("korvo_mru_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    korvo::Profile profile(folder / "Korvo.ini");

    MostRecentList files(8);
    for (const char* path : {"/a/one.tif", "/b/two.tif", "/c/three.txt"}) files.Add(path);
    files.Save(profile, "Recent File List", "File");
    // Keys count from 1 in list order, so File1 holds the path added last.
    EXPECT_EQ(profile.GetString("Recent File List", "File1"), "/c/three.txt");

    MostRecentList again(8);
    again.Load(profile, "Recent File List", "File");
    EXPECT_EQ(again.Entries(), files.Entries());

    // A shorter list removes the keys it no longer fills.
    files.Remove("/b/two.tif");
    files.Remove("/a/one.tif");
    files.Save(profile, "Recent File List", "File");
    EXPECT_FALSE(profile.HasKey("Recent File List", "File2"));
    // `again` still holds three entries here; ending with one shows that Load replaces the
    // contents instead of adding to them.
    again.Load(profile, "Recent File List", "File");
    EXPECT_EQ(again.Entries(), (Texts{"/c/three.txt"}));
    std::filesystem::remove_all(folder);
}

}  // namespace

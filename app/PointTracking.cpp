#include "app/PointTracking.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "digitizing/CImageEntry.h"
#include "digitizing/CNCCTracker.h"
#include "engine/model/MessageLog.h"
#include "platform/imaging/Parallel.h"
#include "platform/Progress.h"
#include "platform/Prompts.h"

std::string PrepareTrackCall(TrackCall& call) {
    if (!call.source || !call.target) return "there is no image to track between";
    if (!call.source->m_pImage || !call.target->m_pImage) return "an image of the pair is not loaded";
    const std::string why =
        CNCCTracker::CheckParameters(call.params, call.options.breakout ? call.options.refineSize : -1);
    if (!why.empty()) return why;

    // A target file that exists but cannot be read is never overwritten by the tracked points.
    const std::string& path = call.target->m_strObjectDataPath;
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        objectdata probe;
        korvo::ScriptedPrompts quiet;
        probe.m_prompts = &quiet;
        if (!probe.ReadObjectData(path)) {
            const std::string reason = probe.LastReadError().empty() ? "it cannot be opened" : probe.LastReadError();
            return "the digitisation file " + path + " of " + call.target->m_strName + " cannot be read (" + reason +
                   "); nothing was tracked or written";
        }
        objectdata& mesh = call.target->m_ObjectData;
        if (mesh.m_points.empty() && mesh.m_polygons.empty()) mesh.ReadObjectData(path);
    }

    const Image& sourceImage = *call.source->m_pImage;
    const Image& targetImage = *call.target->m_pImage;
    const PixelMap sourceMap = PixelMap::Of(sourceImage), targetMap = PixelMap::Of(targetImage);
    call.items.clear();
    for (int id : call.ids) {
        TrackCall::Item item;
        item.id = id;
        const auto s = call.source->m_ObjectData.m_points.find(id);
        if (s != call.source->m_ObjectData.m_points.end()) {
            item.inSource = true;
            item.sourceX = sourceMap.ToPhysicalX(s->second.x);
            item.sourceY = sourceMap.ToPhysicalY(s->second.y);
            const auto t = call.target->m_ObjectData.m_points.find(id);
            if (t != call.target->m_ObjectData.m_points.end() && !call.options.ignoreExisting) {
                item.searchX = targetMap.ToPhysicalX(t->second.x);
                item.searchY = targetMap.ToPhysicalY(t->second.y);
            } else {
                item.searchX = targetMap.ToPhysicalX(s->second.x);
                item.searchY = targetMap.ToPhysicalY(s->second.y);
            }
        }
        call.items.push_back(item);
    }
    call.results.clear();
    call.untracked.clear();
    call.cancelled = false;
    return {};
}

namespace {

// What the search of one item gave: its result (when it was tracked) and its log lines.
struct TrackOutcome {
    bool tracked = false;
    bool unmatched = false;   // searched, but no place could be compared with the template (value -1)
    Point result;
    std::string log;
};

TrackOutcome TrackItem(const TrackCall& call, const TrackCall::Item& item, CNCCTracker& tracker) {
    TrackOutcome out;
    if (!item.inSource) return out;
    const Image* source = call.source->m_pImage.get();
    const Image* target = call.target->m_pImage.get();
    const TrackOptions& o = call.options;
    tracker.SetLogSink(&out.log);
    CSearchParam params = call.params;
    params.m_source.m_centre = Vector2(item.sourceX, item.sourceY);
    params.m_search.m_centre = Vector2(item.searchX, item.searchY);
    const Point point(item.id, item.sourceX, item.sourceY, -1.0);
    int code;
    if (o.pyramid)
        code = tracker.TrackPointAdaptive(source, target, &params, point, &out.result, o.breakout, o.threshold,
                                          o.refineSize);
    else if (o.breakout)
        code = tracker.TrackPointWiderSearch(source, target, &params, point, &out.result, o.threshold, o.refineSize);
    else
        code = tracker.TrackPoint(source, target, &params, point, &out.result, false, 0.8, true);
    tracker.SetLogSink(nullptr);
    // No candidate scored above the starting -1: the tracker hands back the search centre
    // with value -1, a position nothing was found at. It is written as such (the value marks
    // it) and named to the user.
    out.unmatched = code != 0 && !(out.result.m_value > -1.0);
    if (code != 0) {
        const PixelMap targetMap = PixelMap::Of(*target);
        out.tracked = true;
        out.result.m_id = item.id;
        out.result.m_x = targetMap.ToPixelX(out.result.m_x);
        out.result.m_y = targetMap.ToPixelY(out.result.m_y);
    }
    return out;
}

}  // namespace

void RunTrackCall(TrackCall& call, korvo::Progress* progress) {
    // The points are searched side by side, each by its own tracker on a fresh copy of the
    // parameters; this thread takes their outcomes in the order of the ids, so the results,
    // the log lines and the progress steps are those of one point after the other whatever
    // the number of threads. A cancel stops the hand-out: the points under way finish and
    // are dropped, and the results are those of the ids stepped before it.
    const std::size_t n = call.items.size();
    const int threads = static_cast<int>(std::min<std::size_t>(korvo::imaging::ThreadCount(), n));
    std::vector<TrackOutcome> outcomes(n);
    std::vector<char> done(n, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> samples{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    auto work = [&] {
        CNCCTracker tracker;
        try {
            for (;;) {
                if (stop.load()) break;
                const std::size_t k = next.fetch_add(1);
                if (k >= n) break;
                TrackOutcome outcome = TrackItem(call, call.items[k], tracker);
                std::lock_guard<std::mutex> lock(mutex);
                outcomes[k] = std::move(outcome);
                done[k] = 1;
                finished.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
            finished.notify_all();
        }
        samples += tracker.SampleCount();
    };
    std::vector<std::thread> workers;
    if (threads > 1)
        for (int t = 0; t < threads; ++t) workers.emplace_back(work);
    CNCCTracker tracker;   // one thread: every point searched here, in turn
    for (std::size_t k = 0; k < n; ++k) {
        if (threads > 1) {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[k] || failure; });
            if (!done[k]) break;
        } else {
            outcomes[k] = TrackItem(call, call.items[k], tracker);
        }
        TrackOutcome& outcome = outcomes[k];
        if (!outcome.log.empty()) MessageLog::TrackerInstance()->Write(outcome.log);
        if (outcome.tracked) call.results.push_back(outcome.result);
        if (outcome.unmatched) call.untracked.push_back(call.items[k].id);
        outcome = TrackOutcome();
        if (progress) {
            progress->Step();
            if (progress->Cancelled()) {
                call.cancelled = true;
                break;
            }
        }
    }
    stop = true;
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    call.samples = samples + tracker.SampleCount();
}

int FinishTrackCall(TrackCall& call) {
    objectdata& mesh = call.target->m_ObjectData;
    for (const Point& p : call.results) mesh.SetTrackedPoint(p);
    if (call.cancelled) return -1;
    if (call.source != call.target) {
        // Only what the target can hold: a polygon or multi-edge naming a point that was not
        // tracked would make the written file one that no reader accepts.
        const auto hasAll = [&mesh](const std::vector<int>& ids) {
            for (int id : ids)
                if (!mesh.m_points.count(id)) return false;
            return true;
        };
        call.polygonsLeftOut = call.multiEdgesLeftOut = 0;
        mesh.m_polygons.clear();
        for (const ZPoly& poly : call.source->m_ObjectData.m_polygons) {
            if (hasAll(poly.pointIds))
                mesh.m_polygons.push_back(poly);
            else
                ++call.polygonsLeftOut;
        }
        mesh.m_multiEdges.clear();
        for (const auto& [id, edge] : call.source->m_ObjectData.m_multiEdges) {
            if (hasAll(edge.pointIds))
                mesh.m_multiEdges.emplace(id, edge);
            else
                ++call.multiEdgesLeftOut;
        }
    }
    // Nothing to write for a target left without points and polygons; a write that fails has
    // said why, and the call is not reported as done.
    if (mesh.m_points.empty() && mesh.m_polygons.empty()) return 1;
    const std::string& path = call.target->m_strObjectDataPath;
    if (!mesh.WriteObjectData(path)) return 0;
    mesh.ReadObjectData(path);
    return 1;
}

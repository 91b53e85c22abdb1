#include "app/PointTracking.h"

#include <filesystem>

#include "digitizing/CImageEntry.h"
#include "digitizing/CNCCTracker.h"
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
    call.cancelled = false;
    return {};
}

void RunTrackCall(TrackCall& call, korvo::Progress* progress) {
    const Image* source = call.source->m_pImage.get();
    const Image* target = call.target->m_pImage.get();
    const PixelMap targetMap = PixelMap::Of(*target);
    const TrackOptions& o = call.options;
    CNCCTracker tracker;
    for (const TrackCall::Item& item : call.items) {
        if (item.inSource) {
            CSearchParam params = call.params;
            params.m_source.m_centre = Vector2(item.sourceX, item.sourceY);
            params.m_search.m_centre = Vector2(item.searchX, item.searchY);
            const Point point(item.id, item.sourceX, item.sourceY, -1.0);
            Point result;
            int code;
            if (o.pyramid)
                code = tracker.TrackPointAdaptive(source, target, &params, point, &result, o.breakout, o.threshold,
                                                  o.refineSize);
            else if (o.breakout)
                code = tracker.TrackPointWiderSearch(source, target, &params, point, &result, o.threshold, o.refineSize);
            else
                code = tracker.TrackPoint(source, target, &params, point, &result, false, 0.8, true);
            if (code != 0) {
                result.m_id = item.id;
                result.m_x = targetMap.ToPixelX(result.m_x);
                result.m_y = targetMap.ToPixelY(result.m_y);
                call.results.push_back(result);
            }
        }
        if (progress) {
            progress->Step();
            if (progress->Cancelled()) {
                call.cancelled = true;
                break;
            }
        }
    }
    call.samples = tracker.SampleCount();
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

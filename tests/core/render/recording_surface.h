// SPDX-License-Identifier: MIT
// A display surface in memory that records every call Scene::Render makes,
// with its arguments and the thread it came from, so tests can read a whole
// frame's traffic: call order, rows, pixels, banner texts and points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/render/display_surface.h"

struct SurfaceCall {
    enum class Kind { QueryWindowRect, AcquireContext, PutScanline, PutText, ReleaseContext };

    Kind kind = Kind::QueryWindowRect;
    std::thread::id thread;
    DrawingContext context = nullptr;
    // PutScanline: the row and a copy of its pixels.
    uint32_t row = 0;
    std::vector<uint32_t> pixels;
    // PutText: the point and the `length` bytes of text.
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
};

class RecordingSurface : public DisplaySurface {
  public:
    WindowRect rect;
    bool rectAvailable = true;
    std::vector<SurfaceCall> calls;
    // Called after each call has been recorded, e.g. to stop the frame.
    std::function<void(const SurfaceCall&)> onCall;

    explicit RecordingSurface(WindowRect windowRect = {}) : rect(windowRect) {}

    bool QueryWindowRect(WindowRect& result) override {
        Record(Call(SurfaceCall::Kind::QueryWindowRect, nullptr));
        if (rectAvailable) result = rect;
        return rectAvailable;
    }

    DrawingContext AcquireContext() override {
        Record(Call(SurfaceCall::Kind::AcquireContext, Context()));
        return Context();
    }

    void PutScanline(DrawingContext context, uint32_t y, uint32_t width,
                     const uint32_t* pixels) override {
        SurfaceCall call = Call(SurfaceCall::Kind::PutScanline, context);
        call.row = y;
        call.pixels.assign(pixels, pixels + width);
        Record(call);
    }

    void PutText(DrawingContext context, int32_t x, int32_t y, const char* text,
                 int length) override {
        SurfaceCall call = Call(SurfaceCall::Kind::PutText, context);
        call.x = x;
        call.y = y;
        call.text.assign(text, static_cast<size_t>(length));
        Record(call);
    }

    void ReleaseContext(DrawingContext context) override {
        Record(Call(SurfaceCall::Kind::ReleaseContext, context));
    }

    // The context this surface hands out, to check that every call gets it.
    DrawingContext Context() { return &contextToken; }

    // The pixels of every scanline put, in the order put, row after row.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels;
        for (const SurfaceCall& call : calls) {
            if (call.kind == SurfaceCall::Kind::PutScanline) {
                pixels.insert(pixels.end(), call.pixels.begin(), call.pixels.end());
            }
        }
        return pixels;
    }

  private:
    static SurfaceCall Call(SurfaceCall::Kind kind, DrawingContext context) {
        SurfaceCall call;
        call.kind = kind;
        call.thread = std::this_thread::get_id();
        call.context = context;
        return call;
    }

    void Record(const SurfaceCall& call) {
        calls.push_back(call);
        if (onCall) onCall(calls.back());
    }

    int contextToken = 0;
};

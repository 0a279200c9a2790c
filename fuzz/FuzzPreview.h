// What the targets that go past the open share: the preview's window and the UI thread's
// manual clock (the renderer's timers and the playback clock follow it), a small publish
// through the real renderer and publisher, and the check of what that publish wrote, read
// back through FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <string>

class QVTN;
struct HWND__;

namespace qvfuzz {

// Once per process: the renderer's seams as the application's tests set them (the editing
// sound on the silent sink, launchers that start nothing), the manual clock driving the UI
// timers and the playback clock, and the UI timer service on this thread.
void SetUpPreview();
// The preview's window (one per process), `width` x `height`.
HWND__* PreviewWindow(int width, int height);
// The UI clock moves on by `ms` in steps of a playback period, running the due timers and
// posted messages after each step.
void AdvanceUI(uint64_t ms);

// Publishes the controller's open project into `file` at `width` x `height` and `fps`
// through a renderer of its own, as the page's publish does, and waits for its end (a
// bound of `boundSeconds` of wall time; past it the publish is cancelled). True when the
// renderer reported a finished publish.
bool PublishSmall(QVTN& controller, const std::string& file, int width, int height, int fps,
                  int boundSeconds);

// What a published MP4 holds: the end of its picture and of its sound (ms, from the packets'
// times), and its frame count. Negative ends when the stream is missing or unreadable.
struct PublishedLengths {
  double videoMS = -1;
  double audioMS = -1;
  int64_t frames = 0;
};
PublishedLengths MeasurePublished(const std::string& file);

// The project's length after its trims (the trims' union inside the timeline removed), ms.
int64_t TrimmedLengthMS(QVTN& controller);

// What a publish that said it finished must have written into `file`: a picture and a sound
// as long as each other and as the project after its trims, within a frame at `fps` (and
// half a frame for each trim, where its cut lands on the nearest frame). Fails the run,
// naming the figures, where it did not.
void CheckPublished(QVTN& controller, const std::string& file, int fps);

}  // namespace qvfuzz

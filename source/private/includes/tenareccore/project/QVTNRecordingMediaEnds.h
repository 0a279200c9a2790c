// Measures each file a recording plays (its screen video, camera video and sound) against
// the clips that play it. A file that a full disk or a crash cut short still opens and
// publishes: the players hold its last picture, or play silence, to the clip's end. That is
// said in words, naming the file, where it ends and for how long of the talk it stands.
#pragma once

#include "TenarecCoreExport.h"

#include "QVTNException.h"

#include <cstdint>
#include <vector>

class IQVTNContext;

// A file whose last picture or silence stands for up to this much of what is played is held
// quietly: a busy machine's camera may lose its last frame or two.
constexpr int64_t kQVTNMediaEndsEarlyToleranceMS = 250;

// One "kQVTNRecordingEndsEarly" for each file of the project's recordings whose end leaves
// more than kQVTNMediaEndsEarlyToleranceMS of the talk (trims, which are not played, left
// out) without its own picture or sound; its detail names the file, where it ends, how far
// the clips play it, and the stretches of the talk (timeline times) that show its last
// picture or are silent. A file that is missing or cannot be read is left to the open's
// other checks. The video files are measured by their pictures (the sample table, not the
// movie header), the sound by the samples it holds (not the length its header claims).
TENARECCORE_EXPORT std::vector<QVTNException> QVTNFindMediaEndingEarly(
    const IQVTNContext& context);

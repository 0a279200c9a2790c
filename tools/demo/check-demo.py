#!/usr/bin/python3
"""Reads the demo's results with tools that are not the project's own: FFmpeg's ffprobe and
ffmpeg for the MP4 and the screen recording, Debian's python3-srt for the captions. Prints
a summary for a person and exits non-zero when a check fails."""
import argparse
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import srt

PUBLISHED = "My Orvane Dolvera Video Projects Published"
PROJECT_FILES = [
    "tnmanifest.xml",
    "mt/presentation_video1/SubRecordingVideo.mp4",
    "mt/presentation_video1/SubAudioData.wav",
    "mt/presenter_video1.wmv",
]
failures = []


def check(ok, text):
    print(("  ok    " if ok else "  FAIL  ") + text)
    if not ok:
        failures.append(text)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-print_format", "json",
                          "-show_format", "-show_streams", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def words(text):
    return re.findall(r"[a-z']+", text.lower())


def word_error_rate(reference, hypothesis):
    previous = list(range(len(hypothesis) + 1))
    for i, ref in enumerate(reference, 1):
        row = [i]
        for j, hyp in enumerate(hypothesis, 1):
            row.append(min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (ref != hyp)))
        previous = row
    return previous[-1] / max(1, len(reference))


def read_deck(path):
    slides, start = [], 0.0
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        seconds, title, colour = [part.strip() for part in line.split("|")]
        slides.append((title, int(colour[1:], 16), start, start + float(seconds)))
        start += float(seconds)
    return slides


def read_manifest(project):
    """The project manifest's duration (ms), media manifest names and triggers (name, ms) in
    time order."""
    root = ElementTree.parse(os.path.join(project, "tnmanifest.xml")).getroot()
    triggers = sorted(((t.get("name", ""), float(t.get("time", "0")))
                       for t in root.iter("trigger")), key=lambda trigger: trigger[1])
    sources = [root.get("presentationVideoSource", ""), root.get("presenterVideoSource", "")]
    return float(root.get("duration", "0")), sources, triggers


def recording_span(media_manifest):
    """Where the first recording clip of a media manifest lies on the timeline, in ms: the
    clips before it (the opening branding) play first, each for its own length."""
    start = 0.0
    for clip in ElementTree.parse(media_manifest).getroot().iter("clip"):
        length = float(clip.get("videoTimeToMS", "0")) - float(clip.get("videoTimeFromMS", "0"))
        if clip.get("userData") == "kClipTypeRecording":
            return start, start + length
        start += length
    return None


def colour_share(mp4, at, rgb, png):
    """Exports the frame at `at` seconds to `png` and returns the share of a small copy's
    pixels within a small distance of `rgb`."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-ss", f"{at:.3f}", "-i", mp4, "-frames:v",
                    "1", png], check=True)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-vf", "scale=64:36", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    want = ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)
    near = sum(1 for i in range(0, len(raw), 3)
               if all(abs(raw[i + k] - want[k]) <= 40 for k in range(3)))
    return near / max(1, len(raw) // 3)


def slide_changes(mp4, slides, triggers):
    """For each slide after the first: the time of the first frame of the published video
    that shows its colour, looked for from a second before its trigger on; None when none
    does within a second after it. Every frame is decoded as it is, at 32x18."""
    times = [float(line.split(",")[0]) for line in subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
         "-of", "csv=p=0", mp4], check=True, capture_output=True, text=True).stdout.split()]
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mp4, "-map", "0:v:0", "-fps_mode",
                          "passthrough", "-vf", "scale=32:18", "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], check=True, capture_output=True).stdout
    size = 32 * 18 * 3

    def share(index, rgb):
        want = ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)
        pixels = raw[index * size:(index + 1) * size]
        near = sum(1 for i in range(0, len(pixels), 3)
                   if all(abs(pixels[i + k] - want[k]) <= 40 for k in range(3)))
        return near / (size // 3)

    changes = []
    for (_, rgb, _, _), (_, at) in zip(slides[1:], triggers[1:]):
        trigger = at / 1000
        found = None
        for index, time in enumerate(times[:len(raw) // size]):
            if trigger - 1.0 <= time <= trigger + 1.0 and share(index, rgb) >= 0.25:
                found = time
                break
        changes.append((trigger, found))
    return changes


def main():
    parser = argparse.ArgumentParser()
    for name in ("--project", "--talk", "--deck", "--console-log", "--out"):
        parser.add_argument(name, required=True)
    parser.add_argument("--fps", type=int, default=15)
    args = parser.parse_args()
    project = args.project
    name = os.path.basename(project.rstrip("/"))
    documents = os.environ.get("XDG_DOCUMENTS_DIR", os.path.expanduser("~/Documents"))
    mp4 = os.path.join(documents, PUBLISHED, name, name + ".mp4")
    srt_path = os.path.join(documents, PUBLISHED, name, name + ".srt")
    frame = 1.0 / args.fps

    print(f"Project folder: {project}")
    for relative in PROJECT_FILES:
        check(os.path.isfile(os.path.join(project, relative)), f"project holds {relative}")
    _, sources, triggers = read_manifest(project)
    check(all(name and os.path.isfile(os.path.join(project, name)) for name in sources),
          f"the two media manifests it names: {', '.join(sources)}")
    span = recording_span(os.path.join(project, sources[0])) if sources[0] else None
    check(span is not None, "the presentation's media manifest holds a recording clip"
          + (f" ({span[0] / 1000:.3f} s to {span[1] / 1000:.3f} s)" if span else ""))
    recording_start, recording_end = (span[0] / 1000, span[1] / 1000) if span else (0.0, 0.0)
    print("  triggers: " + ", ".join(f"'{name}' at {ms / 1000:.3f} s" for name, ms in triggers))
    slides = read_deck(args.deck)
    titles = [title for title, *_ in slides]
    triggers_match = [name for name, _ in triggers] == titles
    check(triggers_match,
          "the manifest's triggers carry the slide titles in order: " + ", ".join(titles))

    screen = probe(os.path.join(project, PROJECT_FILES[1]))
    video = [s for s in screen["streams"] if s["codec_type"] == "video"][0]
    screen_seconds = float(video.get("duration", screen["format"]["duration"]))
    frames = int(video["nb_read_frames"])
    # A recorder that falls behind on a busy machine drops frames rather than showing a late
    # screen at an early time: what a viewer sees is judged by the slide changes below; here
    # only that it did not fall far behind.
    due = screen_seconds * args.fps
    check(frames >= 0.9 * due,
          f"the screen recording kept up: {frames} frames in {screen_seconds:.2f} s "
          f"({100 * (1 - frames / due):.1f} % dropped, at most 10 %)")

    print(f"\nPublished video: {mp4}")
    info = probe(mp4)
    streams = info["streams"]
    videos = [s for s in streams if s["codec_type"] == "video"]
    audios = [s for s in streams if s["codec_type"] == "audio"]
    print(f"  size {int(info['format']['size'])} bytes, duration {float(info['format']['duration']):.3f} s")
    for s in streams:
        print(f"  stream {s['index']}: {s['codec_type']} {s['codec_name']} "
              + (f"{s.get('width')}x{s.get('height')} {s.get('r_frame_rate')} fps, "
                 f"{s.get('nb_read_frames')} frames" if s["codec_type"] == "video"
                 else f"{s.get('sample_rate')} Hz, {s.get('channels')} channels")
              + f", {float(s.get('duration', 0)):.3f} s")
    check(len(videos) == 1 and videos[0]["codec_name"] == "h264"
          and (videos[0]["width"], videos[0]["height"]) == (1280, 720)
          and videos[0]["r_frame_rate"] == f"{args.fps}/1",
          f"one H.264 stream, 1280x720 at {args.fps} fps")
    check(len(audios) == 1 and audios[0]["codec_name"] == "aac"
          and audios[0]["sample_rate"] == "44100" and audios[0]["channels"] == 2,
          "one AAC stream, 44100 Hz, 2 channels")
    video_seconds = float(videos[0]["duration"]) if videos else 0.0
    audio_seconds = float(audios[0]["duration"]) if audios else 0.0
    printed = re.findall(r"Duration:(\d+) ms", open(args.console_log).read())
    project_seconds = int(printed[-1]) / 1000 if printed else -1
    # The console prints whole milliseconds and ffprobe rounds to microseconds.
    check(abs(video_seconds - project_seconds) <= frame + 0.001,
          f"duration {video_seconds:.3f} s is the project's {project_seconds:.3f} s within a frame")
    check(abs(audio_seconds - video_seconds) <= 0.1,
          f"audio {audio_seconds:.3f} s as long as the video within 0.1 s")

    print(f"\nCaptions: {srt_path}")
    cues = list(srt.parse(open(srt_path, encoding="utf-8").read()))
    for cue in cues[:4]:
        print(f"  {cue.index}  {cue.start} --> {cue.end}  {cue.content}")
    check(len(cues) > 0 and [c.index for c in cues] == list(range(1, len(cues) + 1)),
          f"{len(cues)} cues numbered from 1")
    check(all(a.end <= b.start for a, b in zip(cues, cues[1:]))
          and all(c.start < c.end for c in cues), "cues increase and do not overlap")
    check(all(c.end.total_seconds() <= video_seconds + frame for c in cues),
          "every cue lies inside the video")
    check(all(c.start.total_seconds() >= recording_start for c in cues),
          f"no cue before the recording begins at {recording_start:.3f} s")
    marks = [m for m in ("<s>", "</s>", "<sil>", "(2)") if any(m in c.content for c in cues)]
    check(not marks, "no recogniser marks in the cues" + (f" (found {marks})" if marks else ""))
    spoken = words(open(args.talk, encoding="utf-8").read())
    heard = words(" ".join(c.content for c in cues))
    pool = list(heard)
    found = 0
    for word in spoken:
        if word in pool:
            pool.remove(word)
            found += 1
    share = found / max(1, len(spoken))
    print(f"  spoken:     {' '.join(spoken)}")
    print(f"  recognised: {' '.join(heard)}")
    print(f"  {found} of {len(spoken)} spoken words found ({share:.0%}), "
          f"word error rate {word_error_rate(spoken, heard):.0%}")
    check(share >= 1 / 3, "at least a third of the spoken words recognised")

    # Each slide shows from its trigger to the next one (the last to the recording's end);
    # without triggers that match, the deck's own times after the recording's start.
    if triggers_match:
        times = [ms / 1000 for _, ms in triggers] + [recording_end]
        spans = list(zip(times, times[1:]))
    else:
        spans = [(recording_start + start, min(recording_end, recording_start + end))
                 for _, _, start, end in slides]
    print("\nSlide frames:")
    for number, ((title, rgb, _, _), (start, end)) in enumerate(zip(slides, spans), 1):
        best, best_png = 0.0, ""
        for k in range(1, 6):
            at = start + (end - start) * k / 6
            if at >= video_seconds:
                break
            png = os.path.join(args.out, f"slide{number}-{k}.png")
            share = colour_share(mp4, at, rgb, png)
            if share > best:
                best, best_png = share, png
        print(f"  {title}: #{rgb:06X} covers {best:.0%} of {best_png}")
        check(best >= 0.25, f"slide '{title}' shows its colour")

    # Each slide change shows in the published video within 2 frames of its trigger.
    if triggers_match:
        print("\nSlide changes:")
        for (title, *_), (trigger, shown) in zip(slides[1:],
                                                 slide_changes(mp4, slides, triggers)):
            off = (shown - trigger) / frame if shown is not None else None
            check(off is not None and abs(off) <= 2,
                  f"slide '{title}' appears at "
                  + (f"{shown:.3f} s, {off:+.1f} frames from" if off is not None else "no time near")
                  + f" its trigger at {trigger:.3f} s")

    print("\nResult: " + ("OK" if not failures else f"FAILED ({len(failures)} checks)"))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())

// The page's one conversion between the times a person sees and the application's. Every
// time the page shows or takes is a time of the edited video, the clock of the preview and
// of the published video: from the start of the opening clip, with what is cut out taking no
// time. The application counts in two other ways:
// - the project's timeline ("project" below), from the start of the opening clip with the
//   cut material still counted: the playhead, cuts, layout changes, titles, lower thirds
//   and pan-and-zoom keys;
// - the recordings' time ("caption"), the project's timeline less the opening clip (its
//   length whether it is on or not, as the preview counts it): captions.
// Panels keep entries in the application's time and turn them here, and only here, when
// they show them or read a time typed in.
import {state} from "./core.js";

export const projectTime = "project";
// The layout type of a branding clip's span.
const kBrandingLayout = 6;
export const captionTime = "caption";

// The opening clip's length and switch as setBrandingInfo told them last.
let openingClipMS = 0;
let openingClipOn = false;
// How long a lower third fades in before the time it is kept from, and out after its end
// (setApplicationPreferences).
let lowerThirdFadeMS = 2000;

export const openingClipShown = () => openingClipOn;
export const lowerThirdFade = () => lowerThirdFadeMS;

// The cuts as the editor keeps them (state.trims, start order).
export function cuts() {
  return state.trims || [];
}

// Time of the edited video at `project` (time of the project's timeline): the cut time
// before it taken off.
export function editedOf(project) {
  let removed = 0;
  for (const cut of cuts()) {
    if (project > cut.startTimeMS) {
      removed += Math.min(project, cut.startTimeMS + cut.durationMS) - cut.startTimeMS;
    }
  }
  return Math.max(0, project - removed);
}

// Time of the project's timeline at `edited`. A time at a cut is after the cut, except the
// end of an entry (`end` true), which stays before it.
export function rawOf(edited, end = false) {
  let project = edited;
  for (const cut of cuts()) {
    if (cut.startTimeMS > project || (end && cut.startTimeMS === project)) break;
    project += cut.durationMS;
  }
  return Math.min(project, state.durationMS || project);
}

const offsetOf = (base) => (base === captionTime ? openingClipMS : 0);

// The shown time (edited video, ms) of the application's time `ms` in `base`.
export function shownOf(ms, base = projectTime) {
  return editedOf(Number(ms) + offsetOf(base));
}

// The application's time in `base` of the shown time `shown`: a start, or with `end` the
// end of an entry. A caption shown within the opening clip comes out below 0.
export function coreOf(shown, base = projectTime, end = false) {
  return Math.round(rawOf(Math.max(0, Number(shown)), end)) - offsetOf(base);
}

// The shown start and end of an entry {startMS, durationMS} kept in `base`.
export function shownSpan(entry, base = projectTime) {
  const start = Number(entry.startMS);
  return {from: shownOf(start, base), to: shownOf(start + Number(entry.durationMS), base)};
}

// The entry {startMS, durationMS} in `base` that a person gave as a shown start and length.
// A shown time that is still what `before` (the entry being changed) showed keeps the
// application's time, so an entry that starts or ends within a cut is not moved by an edit
// of its other values.
export function coreSpan(shownStart, shownLength, base = projectTime, before = null) {
  const was = before ? shownSpan(before, base) : null;
  const startMS = was && shownStart === Math.round(was.from) ? Number(before.startMS) :
                                                               coreOf(shownStart, base);
  const shownEnd = shownStart + shownLength;
  const endMS = was && shownEnd === Math.round(was.to) ?
      Number(before.startMS) + Number(before.durationMS) : coreOf(shownEnd, base, true);
  return {startMS, durationMS: endMS - startMS};
}

// The shown span in which a timed text of `kind` ("titles", "lowerThirds", "captions") is
// seen: a lower third from the start of its fade-in to the end of its fade-out.
export function textSpan(kind, entry) {
  if (kind === "captions") return shownSpan(entry, captionTime);
  const fade = kind === "lowerThirds" ? lowerThirdFadeMS : 0;
  return shownSpan({startMS: Number(entry.startMS) - fade,
                    durationMS: Number(entry.durationMS) + 2 * fade});
}

// The span {from, to} of the project's timeline between the opening clip and the closing
// clip: where lower thirds and captions are drawn (none is drawn while a branding clip plays:
// where a no-layout change is in force) and the only part that can be cut.
export function recordingProjectSpan() {
  const changes = state.switchOvers || [];
  let from = 0;
  let to = state.durationMS || 0;
  changes.forEach((change, index) => {
    if (change.type !== kBrandingLayout) return;
    const end = index + 1 < changes.length ? changes[index + 1].time : state.durationMS;
    if (change.time <= 0) from = Math.max(from, end);
    else to = Math.min(to, change.time);
  });
  return {from, to};
}

// The same span shown, in time of the edited video.
export function recordingSpan() {
  const {from, to} = recordingProjectSpan();
  return {from: editedOf(from), to: editedOf(to)};
}

// The part of a shown span outside the branding clips, or null when nothing of it is left.
export function drawnPart({from, to}) {
  const recording = recordingSpan();
  const part = {from: Math.max(from, recording.from), to: Math.min(to, recording.to)};
  return part.to > part.from ? part : null;
}

// The shown time at which the opening clip ends (captions start no earlier).
export function openingClipEnd() {
  return editedOf(openingClipMS);
}

// What changes the conversion: the cuts (the editor keeps them; this table's handler runs
// after its own) and the opening clip. Panels redraw their times on "times-changed".
export const timeBaseHandlers = {
  setBrandingInfo(...info) {
    openingClipOn = Boolean(Number(info[2]));
    openingClipMS = Math.max(0, Number(info[3]) || 0);
    document.dispatchEvent(new CustomEvent("times-changed"));
  },
  setProjectTrimEntries() {
    document.dispatchEvent(new CustomEvent("times-changed"));
  },
  setProjectSwitchOverEntries() {
    document.dispatchEvent(new CustomEvent("times-changed"));
  },
  setApplicationPreferences(...p) {
    const fade = Number(p[13]);
    if (Number.isFinite(fade) && fade >= 0 && fade !== lowerThirdFadeMS) {
      lowerThirdFadeMS = fade;
      document.dispatchEvent(new CustomEvent("times-changed"));
    }
  },
};

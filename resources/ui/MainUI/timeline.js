// The timeline under the preview: one axis in time of the edited video (what is cut out
// takes no room), the playhead, a mark for each cut (where the cut material was, with a
// handle for each of its ends), a mark for each layout change and, on lanes of their own,
// the timed texts other panels keep in state.entries. Pressing on the axis moves the
// playhead (dragging it scrubs the preview); dragging a cut's end changes what is cut.
import {$, call, formatTime, hostFunction, pageText, state, textOf} from "./core.js";
import {cuts, editedOf, rawOf, textSpan} from "./timebase.js";

// The page's calls and host functions go one after the other, so the application sees a
// drag's start, its live positions and its end in that order.
let queue = Promise.resolve();
export function inQueue(action) {
  const result = queue.then(action, action);
  queue = result.catch(() => {});
  return result;
}

// ---- Drawing --------------------------------------------------------------------------------

// The name of a layout, as the timeline's marks and the editor's list of changes show it.
export function layoutName(type) {
  return pageText.layoutNames[type] || pageText.layoutNames[1];
}

// Moves the playhead to a time of the edited video: the editor's seek, handed over when it
// binds the timeline (the editor imports this module, so this one cannot import it back).
let seekEdited = () => {};

function percent(edited) {
  const length = state.editedDurationMS || 1;
  return (Math.min(Math.max(0, edited), length) / length * 100).toFixed(4) + "%";
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function cutMark(cut) {
  const at = editedOf(cut.startTimeMS);
  const mark = element("div", "cut-mark");
  mark.style.left = percent(at);
  mark.dataset.start = String(cut.startTimeMS);
  const start = element("button", "cut-handle cut-start", "[");
  start.type = "button";
  start.title = textOf("cutStartHandle", formatTime(at));
  const end = element("button", "cut-handle cut-end", "]");
  end.type = "button";
  end.title = textOf("cutEndHandle", formatTime(at));
  for (const [handle, edge] of [[start, "start"], [end, "end"]]) {
    handle.addEventListener("pointerdown", (event) => beginCutDrag(event, cut, edge, handle));
  }
  mark.append(start, end);
  return mark;
}

function layoutMark(entry) {
  const at = editedOf(entry.time);
  const mark = element("button", "layout-mark", layoutName(entry.type));
  mark.type = "button";
  mark.style.left = percent(at);
  mark.title = textOf("layoutMark", layoutName(entry.type), formatTime(at));
  mark.addEventListener("click", () => seekEdited(at));
  return mark;
}

// Each lane: the entries' kind and its name. A mark spans the time its text is seen.
const textLanes = [["titles", "timelineTitles"], ["lowerThirds", "timelineLowerThirds"],
                   ["captions", "timelineCaptions"]];

function textLane(kind, nameKey) {
  const track = element("div", "track text-track");
  track.id = "timeline-" + kind;
  for (const entry of state.entries[kind]) {
    const {from, to} = textSpan(kind, entry);
    const mark = element("div", "text-mark", String(entry.text ?? ""));
    mark.style.left = percent(from);
    mark.style.width = percent(to - from);
    mark.title = textOf("textMark", String(entry.text ?? ""), formatTime(from), formatTime(to));
    track.append(mark);
  }
  return [element("div", "lane-name", textOf(nameKey)), track];
}

export function drawTimeline() {
  $("timeline-cuts").replaceChildren(...cuts().map(cutMark));
  $("timeline-layouts").replaceChildren(...(state.switchOvers || []).map(layoutMark));
  const entries = state.entries || {};
  $("timeline-texts").replaceChildren(...textLanes
      .filter(([kind]) => Array.isArray(entries[kind]) && entries[kind].length > 0)
      .flatMap(([kind, nameKey]) => textLane(kind, nameKey)));
  showTimelinePlayhead(editedOf(state.playheadMS));
}

export function showTimelinePlayhead(edited) {
  const axis = $("timeline-axis");
  const playhead = $("timeline-playhead");
  playhead.style.left = (axis.offsetLeft + axis.offsetWidth * parseFloat(percent(edited)) / 100) + "px";
}

// ---- Dragging -------------------------------------------------------------------------------

// The time of the edited video under the pointer.
function editedAt(event) {
  const box = $("timeline-axis").getBoundingClientRect();
  const fraction = box.width > 0 ? (event.clientX - box.left) / box.width : 0;
  return Math.min(Math.max(0, fraction), 1) * state.editedDurationMS;
}

// The preview follows the newest position only: one live position waits at most.
let liveMS = 0;
let liveWaiting = false;
function showLive(raw) {
  liveMS = Math.round(raw);
  if (liveWaiting) return;
  liveWaiting = true;
  inQueue(async () => {
    liveWaiting = false;
    await hostFunction("liveUpdatePlayhead", liveMS).catch(() => undefined);
  });
}

// Follows one press of the pointer until it is released: `move` for each position, `end`
// once (with whether it moved).
function follow(event, move, end) {
  event.preventDefault();
  event.stopPropagation();
  let moved = false;
  const onMove = (next) => {
    moved = true;
    move(next);
  };
  const onUp = (last) => {
    document.removeEventListener("pointermove", onMove);
    document.removeEventListener("pointerup", onUp);
    document.removeEventListener("pointercancel", onUp);
    end(last, moved);
  };
  document.addEventListener("pointermove", onMove);
  document.addEventListener("pointerup", onUp);
  document.addEventListener("pointercancel", onUp);
}

function beginPlayheadDrag(event) {
  if ($("seek").disabled || event.button > 0) return;
  const scrubTo = (at) => {
    const edited = editedAt(at);
    $("time").textContent = formatTime(edited);
    $("seek").value = String(Math.round(edited));
    showTimelinePlayhead(edited);
    state.playheadMS = Math.round(rawOf(edited));
    showLive(state.playheadMS);
  };
  inQueue(() => call("OnSeekStart"));
  scrubTo(event);
  follow(event, scrubTo, (last) => {
    scrubTo(last);
    inQueue(() => call("OnSeekEnd"));
  });
}

// A cut's new ends for its `edge` dragged to `edited`: outwards the cut takes in what the
// axis shows there; inwards it gives back material it had cut, as far as 500 ms before its
// other end (the shortest cut).
function draggedCut(cut, edge, edited) {
  const at = editedOf(cut.startTimeMS);
  const start = cut.startTimeMS;
  const end = cut.startTimeMS + cut.durationMS;
  if (edge === "start") {
    const newStart = edited < at ? rawOf(edited) : Math.min(start + (edited - at), end - 500);
    return {start: Math.round(Math.max(0, newStart)), end};
  }
  const newEnd = edited > at ? rawOf(edited) : Math.max(end - (at - edited), start + 500);
  return {start, end: Math.round(Math.min(state.durationMS, newEnd))};
}

function beginCutDrag(event, cut, edge, handle) {
  if (handle.disabled || event.button > 0) return;
  let changed = {start: cut.startTimeMS, end: cut.startTimeMS + cut.durationMS};
  // In trim mode the preview may show what is cut, the material a person is choosing.
  inQueue(() => call("OnSetIsEditorInTrimMode", true));
  inQueue(() => call("OnTrimUpdateStart"));
  follow(event, (at) => {
    const edited = editedAt(at);
    changed = draggedCut(cut, edge, edited);
    handle.style.transform = "translateX(" +
        (($("timeline-axis").offsetWidth * (edited - editedOf(cut.startTimeMS))) /
         (state.editedDurationMS || 1)).toFixed(1) + "px)";
    showLive(edge === "start" ? changed.start : changed.end);
  }, (last, moved) => {
    // Trim mode ends first: any call after the change would end the chance to undo it.
    inQueue(() => call("OnSetIsEditorInTrimMode", false));
    // What the application sends back is drawn; a refused change puts the handle back.
    inQueue(() => moved ? call("OnTrimUpdateEnd", cut.startTimeMS, changed.start,
                               changed.end - changed.start)
                        : call("OnSeekEnd")).then(drawTimeline);
  });
}

export function bindTimelineControls(seek) {
  seekEdited = seek;
  $("timeline-axis").addEventListener("pointerdown", beginPlayheadDrag);
  document.addEventListener("entries-changed", drawTimeline);
  document.addEventListener("times-changed", drawTimeline);
  window.addEventListener("resize", () => showTimelinePlayhead(editedOf(state.playheadMS)));
}

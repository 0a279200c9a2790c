// Pan and zoom: the person chooses the presenter's or the presentation's picture and switches
// the preview to pan and zoom. Where that picture shows at the playhead, the preview carries
// the whole picture (the application's still of it) with the window in force outlined, and
// the person drags a rectangle on it. While the rectangle is dragged the still fades, the
// application's live key follows the rectangle and the preview beneath shows the zoom as it
// changes; letting go commits the key at the playhead.
import {$, address, call, editUnderWay, formatTime, holding, hostFunction, item, listOf,
        refreshControls, state, textOf, tokenHeaders} from "./core.js";
import {editing} from "./editor.js";
import {shownOf} from "./timebase.js";

// The application's names for each picture's calls, its live key and its still.
const pictures = {
  presentation: {start: "OnPresentationPanZoomChangeStart", end: "OnPresentationPanZoomChangeEnd",
                 change: "OnPresentationPanZoomChange", live: "liveUpdatePresentationPanZoom",
                 still: "getSlideImageBufferForPresentation"},
  presenter: {start: "OnPresenterPanZoomChangeStart", end: "OnPresenterPanZoomChangeEnd",
              change: "OnPresenterPanZoomChange", live: "liveUpdatePresenterPanZoom",
              still: "getSlideImageBufferForPresenter"},
};
// The key's move speed the application uses for a dragged key (1500 ms), and the timeline's
// scale (pixels a millisecond) by which it decides which nearby key a new one replaces.
const defaultSpeed = 2;
const timelineScale = 1;
// The smallest window, a fraction of the picture: at most a twenty-fold zoom.
const smallestWindow = 0.05;
// A drag shorter than this (CSS pixels) is a click, not a rectangle.
const dragThreshold = 4;

const panZoom = {
  on: false,
  // Which picture shows at the playhead, as the application said last.
  enabled: {presentation: false, presenter: false},
  keys: {presentation: [], presenter: []},
  // Each picture's still at the playhead: a canvas of its pixels, or null.
  stills: {presentation: null, presenter: null},
  drag: null,
};

const chosen = () => $("panzoom-picture").value;
const ready = () => editing() && panZoom.on && panZoom.enabled[chosen()] &&
                    panZoom.stills[chosen()] !== null;

export function refreshPanZoomControls() {
  const allowed = editing();
  // A key or the switch waits for the answer to the one before.
  const held = editUnderWay("panZoom");
  $("panzoom-mode").disabled = !allowed || held;
  $("panzoom-mode").setAttribute("aria-pressed", String(allowed && panZoom.on));
  $("panzoom-picture").disabled = !allowed;
  $("panzoom-reset").disabled = !allowed || held || !panZoom.on || !panZoom.enabled[chosen()];
  $("panzoom-notice").textContent = allowed && panZoom.on && !panZoom.enabled[chosen()] ?
      textOf("panZoomNotShown") : "";
  showKeys();
  showEditor();
}

function showKeys() {
  $("panzoom-list").replaceChildren(...panZoom.keys[chosen()].map((key) =>
      item(textOf("panZoomEntry", formatTime(shownOf(key.time)),
                  Number(key.zoomLevel).toFixed(1)))));
}

// The window in force at the playhead (picture fractions): the last key at or before it,
// else the whole picture.
function windowInForce(picture) {
  let area = {x: 0, y: 0, size: 1};
  for (const key of panZoom.keys[picture]) {
    if (key && key.time <= state.playheadMS && Number(key.zoomLevel) > 0) {
      area = {x: Number(key.panPointX), y: Number(key.panPointY), size: 1 / Number(key.zoomLevel)};
    }
  }
  return area;
}

// Where the still sits on the editor: fitted whole into it, centred.
function stillBox(editor, still) {
  const scale = Math.min(editor.width / still.width, editor.height / still.height);
  const width = still.width * scale;
  const height = still.height * scale;
  return {left: (editor.width - width) / 2, top: (editor.height - height) / 2, width, height};
}

// The editor lies over the preview, its size, while the chosen picture can be panned.
function showEditor() {
  const editor = $("panzoom-editor");
  if (!ready()) {
    editor.hidden = true;
    return;
  }
  const preview = $("preview");
  if (editor.parentElement !== preview.parentElement) preview.after(editor);
  editor.width = preview.width;
  editor.height = preview.height;
  editor.style.left = preview.offsetLeft + "px";
  editor.style.top = preview.offsetTop + "px";
  editor.style.width = preview.offsetWidth + "px";
  editor.style.height = preview.offsetHeight + "px";
  editor.hidden = false;
  drawEditor(panZoom.drag && panZoom.drag.next);
}

// The still, the window in force (dashed) and the rectangle being dragged (solid).
function drawEditor(dragged) {
  const editor = $("panzoom-editor");
  const still = panZoom.stills[chosen()];
  const context = editor.getContext("2d");
  context.clearRect(0, 0, editor.width, editor.height);
  if (!still) return;
  const box = stillBox(editor, still);
  context.drawImage(still, box.left, box.top, box.width, box.height);
  const outline = (area, dashed) => {
    context.setLineDash(dashed ? [6, 4] : []);
    context.lineWidth = 2;
    context.strokeStyle = "#ffd400";
    const size = 1 / area.zoom;
    context.strokeRect(box.left + area.x * box.width, box.top + area.y * box.height,
                       size * box.width, size * box.height);
  };
  const shown = windowInForce(chosen());
  if (shown.size < 1) outline({x: shown.x, y: shown.y, zoom: 1 / shown.size}, true);
  if (dragged) outline(dragged, false);
}

// The window a rectangle on the still asks for, in picture fractions: it keeps the picture's
// shape, so it takes the rectangle's larger side, and stays inside the picture.
function windowOf(from, to) {
  const size = Math.min(1, Math.max(smallestWindow, Math.abs(to.x - from.x),
                                    Math.abs(to.y - from.y)));
  const left = Math.min(from.x, to.x);
  const top = Math.min(from.y, to.y);
  return {x: Math.min(Math.max(0, left), 1 - size), y: Math.min(Math.max(0, top), 1 - size),
          zoom: 1 / size};
}

// A pointer's place on the still as picture fractions, held to the picture.
function pointOf(event) {
  const editor = $("panzoom-editor");
  const bounds = editor.getBoundingClientRect();
  const box = stillBox(editor, panZoom.stills[chosen()]);
  const x = (event.clientX - bounds.left) * editor.width / bounds.width;
  const y = (event.clientY - bounds.top) * editor.height / bounds.height;
  const hold = (value) => Math.min(1, Math.max(0, value));
  return {x: hold((x - box.left) / box.width), y: hold((y - box.top) / box.height),
          clientX: event.clientX, clientY: event.clientY};
}

// Hands the newest window to the application's live key, one request at a time; the
// application's timer applies it to the preview.
function sendLive(drag) {
  if (drag.sending) return drag.sending;
  drag.sending = (async () => {
    while (drag.pending) {
      const area = drag.pending;
      drag.pending = null;
      await hostFunction(drag.picture.live, area.x, area.y, area.zoom).catch(() => {});
    }
    drag.sending = null;
  })();
  return drag.sending;
}

function onPointerDown(event) {
  if (!ready() || panZoom.drag) return;
  try {
    $("panzoom-editor").setPointerCapture(event.pointerId);
  } catch (error) {
    // A pointer the browser does not track cannot be captured; the drag still works.
  }
  panZoom.drag = {from: pointOf(event), picture: pictures[chosen()], timeMS: state.playheadMS,
                  started: null, next: null, pending: null, sending: null};
  event.preventDefault();
}

function onPointerMove(event) {
  const drag = panZoom.drag;
  if (!drag) return;
  const to = pointOf(event);
  if (!drag.started && Math.hypot(to.clientX - drag.from.clientX,
                                  to.clientY - drag.from.clientY) < dragThreshold) {
    return;
  }
  drag.next = windowOf(drag.from, to);
  drag.pending = drag.next;
  $("panzoom-editor").classList.add("dragging");
  drawEditor(drag.next);
  const live = sendLive(drag);
  // The live key is set before the application's timer first reads it.
  if (!drag.started) {
    drag.started = live.then(() => call(drag.picture.start, drag.timeMS, 0, 0, 1, defaultSpeed,
                                        timelineScale));
  }
}

async function onPointerUp(event) {
  const drag = panZoom.drag;
  if (!drag) return;
  panZoom.drag = null;
  $("panzoom-editor").classList.remove("dragging");
  if (!drag.started) return;
  drag.next = windowOf(drag.from, pointOf(event));
  drag.pending = drag.next;
  await sendLive(drag);
  // The end applies the last live key and commits it.
  if (await drag.started) await call(drag.picture.end);
}

// Fetches a picture's still (blue, green, red, alpha bytes, top row first) into a canvas.
async function fetchStill(picture, width, height) {
  panZoom.stills[picture] = null;
  try {
    const response = await fetch(address("/host/" + pictures[picture].still),
                                 {headers: tokenHeaders, cache: "no-store"});
    const bytes = new Uint8ClampedArray(await response.arrayBuffer());
    if (!response.ok || bytes.length < width * height * 4) return;
    const pixels = new ImageData(width, height);
    for (let i = 0; i < width * height * 4; i += 4) {
      pixels.data[i] = bytes[i + 2];
      pixels.data[i + 1] = bytes[i + 1];
      pixels.data[i + 2] = bytes[i];
      pixels.data[i + 3] = 255;
    }
    const still = document.createElement("canvas");
    still.width = width;
    still.height = height;
    still.getContext("2d").putImageData(pixels, 0, 0);
    panZoom.stills[picture] = still;
  } catch (error) {
    panZoom.stills[picture] = null;
  }
  refreshControls();
}

export const panZoomHandlers = {
  onPanZoomEnabled(presentation, presenter) {
    panZoom.enabled = {presentation: Boolean(presentation), presenter: Boolean(presenter)};
    refreshControls();
  },
  // A new still of a picture (its size) is ready.
  onPresentationBufferChange(width, height) { fetchStill("presentation", width, height); },
  onPresenterBufferChange(width, height) { fetchStill("presenter", width, height); },
  setPanZoomEntries(presentation, presenter) {
    panZoom.keys = {presentation: listOf(presentation), presenter: listOf(presenter)};
    refreshControls();
  },
  // Sent as a project opens: its new player starts without the pan-and-zoom preview, and
  // only the pictures it has can be chosen.
  setProjectVideoSources(presentation, presenter) {
    panZoom.on = false;
    panZoom.enabled = {presentation: false, presenter: false};
    panZoom.stills = {presentation: null, presenter: null};
    const select = $("panzoom-picture");
    select.options[0].disabled = !presentation;
    select.options[1].disabled = !presenter;
    if (select.selectedOptions[0] && select.selectedOptions[0].disabled) {
      select.value = presentation ? "presentation" : "presenter";
    }
    refreshControls();
  },
};

export function bindPanZoomControls() {
  $("panzoom-mode").title = textOf("panZoomModeTitle");
  $("panzoom-picture").title = textOf("panZoomPictureTitle");
  $("panzoom-reset").title = textOf("panZoomResetTitle");
  $("panzoom-editor").title = textOf("panZoomEditorTitle");
  $("panzoom-mode").addEventListener("click", () => holding("panZoom", async () => {
    const on = !panZoom.on;
    if (await call("OnPanZoomPreviewChange", on)) {
      panZoom.on = on;
      refreshControls();
    }
  }));
  $("panzoom-picture").addEventListener("change", () => refreshControls());
  // The cuts or the opening clip changed: the same keys show at other times.
  document.addEventListener("times-changed", showKeys);
  // Back to the whole picture at the playhead.
  $("panzoom-reset").addEventListener("click", () => holding("panZoom", () =>
      call(pictures[chosen()].change, state.playheadMS, 0, 0, 1, defaultSpeed, timelineScale)));
  const editor = $("panzoom-editor");
  editor.addEventListener("pointerdown", onPointerDown);
  editor.addEventListener("pointermove", onPointerMove);
  editor.addEventListener("pointerup", onPointerUp);
  editor.addEventListener("pointercancel", onPointerUp);
  window.addEventListener("resize", showEditor);
}

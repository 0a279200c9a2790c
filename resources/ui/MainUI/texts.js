// Titles and lower thirds: a list and an inspector per kind. A person adds an entry at the
// playhead, changes its text(s), times and (for a title) its place, or deletes it. The lists
// the application sends back are the page's truth: the page redraws from them and keeps them
// in state.entries for the timeline, in the application's time (the project's timeline);
// lists and fields show and take times of the edited video (timebase.js). The preview is
// redrawn by the application after each edit and reaches the page's canvas like any other
// picture.
import {$, call, editUnderWay, formatTime, holding, listOf, refreshControls, showError, state,
        textOf} from "./core.js";
import {editing} from "./editor.js";
import {drawnTextRefusal} from "./drawntext.js";
import {coreSpan, drawnPart, lowerThirdFade, openingClipShown, projectTime, recordingSpan,
        shownOf, textSpan} from "./timebase.js";

// A new entry's length in the edited video (for a lower third, between its fades), cut
// short at its end.
const newEntryMS = 3000;

// The two kinds: what differs between titles and lower thirds. An entry to change or delete
// is named by its start, the key the application keeps entries by: a place in the list would
// name another entry once an earlier one is gone.
const kinds = {
  title: {
    entries: "titles",
    textIds: ["title-text"],
    endId: "title-end",  // titles are given an end, lower thirds a duration
    fromCore: (e) => ({startMS: Number(e.timeMS), durationMS: Number(e.durationMS),
                       text: String(e.title ?? ""), position: Number(e.position) || 5}),
    values: (texts) => [texts[0], Number($("title-position").value)],
    add: "OnTitleTextEntryAdd",
    update: "OnTitleTextEntryUpdate",
    remove: "OnTitleTextEntryDelete",
  },
  lowerThird: {
    entries: "lowerThirds",
    textIds: ["lower-third-name", "lower-third-role"],
    durationId: "lower-third-duration",
    fromCore: (e) => ({startMS: Number(e.timeMS), durationMS: Number(e.durationMS),
                       text: String(e.title ?? ""), subTitle: String(e.subTitle ?? "")}),
    values: (texts) => [texts[0], texts[1]],
    add: "OnLowerThirdEntryAdd",
    update: "OnLowerThirdEntryUpdate",
    remove: "OnLowerThirdEntryDelete",
  },
};

// The entry each inspector shows (its place in the list), -1 for none.
const selected = {title: -1, lowerThird: -1};

function entriesOf(kind) {
  return state.entries[kinds[kind].entries];
}

const seconds = (ms) => String(Math.round(ms) / 1000);
const milliseconds = (id) => Math.round(Number($(id).value) * 1000);

// The fields and the list show the span in which an entry is seen (a lower third's fades
// included); the application keeps a lower third from the end of its fade-in to the start of
// its fade-out.
const fadeOf = (kind) => (kind === "lowerThird" ? lowerThirdFade() : 0);

// What the inspector holds: the texts and the shown times it names.
function inspected(kind) {
  const k = kinds[kind];
  const texts = k.textIds.map((id) => $(id).value);
  const from = milliseconds(kind === "title" ? "title-start" : "lower-third-start");
  const to = k.endId ? milliseconds(k.endId) : from + milliseconds(k.durationId);
  return {texts, from, to};
}

function showInInspector(kind, entry) {
  const {from, to} = textSpan(kinds[kind].entries, entry);
  if (kind === "title") {
    $("title-text").value = entry.text;
    $("title-start").value = seconds(from);
    $("title-end").value = seconds(to);
    $("title-position").value = String(entry.position);
  } else {
    $("lower-third-name").value = entry.text;
    $("lower-third-role").value = entry.subTitle;
    $("lower-third-start").value = seconds(from);
    $("lower-third-duration").value = seconds(to - from);
  }
}

// The reason the page refuses an entry (shown times) before the application sees it, or ""
// when it may go; `changing` is the place of the entry it replaces, -1 for none. An entry
// must hold its text, lie within the edited video and overlap no other entry of its kind
// (the one being changed aside): the application keeps one entry per start and draws
// overlapping ones over each other.
function refusal(kind, entry, changing) {
  const name = textOf(kind === "title" ? "aTitle" : "aLowerThird");
  if (!entry.texts[0].trim()) return textOf(kind === "title" ? "titleTextEmpty" : "lowerThirdNameEmpty");
  if (drawnTextRefusal(entry.texts)) return drawnTextRefusal(entry.texts);
  if (!Number.isFinite(entry.from) || !Number.isFinite(entry.to)) {
    return textOf("entryTimesUnreadable", name);
  }
  const length = state.editedDurationMS;
  const outside = textOf("entryOutsideProject", name, formatTime(length));
  if (entry.from < 0 || entry.from >= length) return outside;
  if (entry.to <= entry.from) return textOf("entryEndsBeforeItStarts", name);
  if (entry.to > length) return outside;
  const fade = fadeOf(kind);
  if (kind === "lowerThird") {
    // Over a branding clip a lower third is not drawn, its fades neither.
    const recording = recordingSpan();
    if (entry.from < recording.from || entry.to > recording.to) {
      return textOf("lowerThirdInBranding", formatTime(recording.from), formatTime(recording.to));
    }
    if (entry.to - entry.from <= 2 * fade) {
      return textOf("lowerThirdTooShort", seconds(fade), seconds(fade), seconds(2 * fade));
    }
  }
  // Lower thirds fading over each other would be drawn over each other too.
  const {startMS, durationMS} = entry.core;
  const other = entriesOf(kind).find((e, index) => index !== changing &&
      startMS - fade < e.startMS + e.durationMS + fade &&
      e.startMS - fade < startMS + durationMS + fade);
  if (other) {
    const {from, to} = textSpan(kinds[kind].entries, other);
    return textOf("entriesOverlap", name, formatTime(from), formatTime(to));
  }
  return "";
}

// The times an entry is seen in the video, and a word when it is not seen at all: a lower
// third is drawn only between the branding clips, a title only while the beginning video is on.
function describe(kind, entry) {
  const span = textSpan(kinds[kind].entries, entry);
  const drawn = kind === "lowerThird" ? drawnPart(span) : span;
  const {from, to} = drawn || span;
  const times = formatTime(from) + " – " + formatTime(to);
  const text = kind === "title" ? textOf("titleEntry", times, entry.text) :
      entry.subTitle ? textOf("lowerThirdEntry", times, entry.text, entry.subTitle) :
                       textOf("titleEntry", times, entry.text);
  if (!drawn) return text + textOf("notShownInBranding");
  if (kind === "title" && !openingClipShown()) return text + textOf("notShownTitlesOff");
  return text;
}

function showList(kind) {
  const list = $(kind === "title" ? "title-list" : "lower-third-list");
  list.replaceChildren(...entriesOf(kind).map((entry, index) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = describe(kind, entry);
    button.title = textOf("selectEntryTip");
    button.setAttribute("aria-pressed", String(index === selected[kind]));
    button.addEventListener("click", () => {
      selected[kind] = index;
      showInInspector(kind, entry);
      showList(kind);
      refreshControls();
    });
    const li = document.createElement("li");
    li.append(button);
    return li;
  }));
  $(kind === "title" ? "title-empty" : "lower-third-empty").hidden = list.children.length > 0;
}

// The start of the entry the page just added or changed, -1 for none: once the application's
// list comes, the inspector shows that entry as the application keeps it.
const following = {title: -1, lowerThird: -1};

// The application's list of one kind replaces the page's entries. The inspector keeps the
// entry it showed, found again by its start (the key the application keeps entries by).
function takeList(kind, list) {
  const before = entriesOf(kind)[selected[kind]];
  const wanted = following[kind] >= 0 ? following[kind] : (before ? before.startMS : -1);
  const entries = listOf(list).filter(Boolean).map(kinds[kind].fromCore)
      .sort((a, b) => a.startMS - b.startMS);
  state.entries[kinds[kind].entries] = entries;
  selected[kind] = entries.findIndex((e) => e.startMS === wanted);
  if (following[kind] >= 0 && selected[kind] >= 0) showInInspector(kind, entries[selected[kind]]);
  following[kind] = -1;
  showList(kind);
  refreshControls();
  document.dispatchEvent(new CustomEvent("entries-changed"));
}

export const textsHandlers = {
  setProjectTitleTextEntries(list) { takeList("title", list); },
  setProjectLowerThirdEntries(list) { takeList("lowerThird", list); },
};

export function refreshTextsControls() {
  const allowed = editing();
  for (const kind of Object.keys(kinds)) {
    const prefix = kind === "title" ? "title" : "lower-third";
    // An edit of the kind waits for the answer to the one before.
    const held = editUnderWay(kind);
    $(prefix + "-add").disabled = !allowed || held;
    $(prefix + "-change").disabled = !allowed || held || selected[kind] < 0;
    $(prefix + "-delete").disabled = !allowed || held || selected[kind] < 0;
    for (const button of $(prefix + "-list").querySelectorAll("button")) {
      button.disabled = !allowed;
    }
  }
}

// Sends one edit; a refusal of the page's own goes to the error panel as a sentence, and the
// application's own refusal arrives as its message (showInfoDialog).
async function send(kind, action) {
  const k = kinds[kind];
  const index = selected[kind];
  const chosen = entriesOf(kind)[index];
  if (action === "remove") {
    following[kind] = -1;
    selected[kind] = -1;
    if (chosen) await call(k.remove, chosen.startMS);
    return;
  }
  if (action === "update" && !chosen) return;
  const entry = inspected(kind);
  const fade = fadeOf(kind);
  if (action === "add") {
    entry.from = shownOf(state.playheadMS);
    const end = kind === "lowerThird" ? recordingSpan().to : state.editedDurationMS;
    entry.to = Math.min(entry.from + newEntryMS + 2 * fade, end);
  }
  const changing = action === "update" ? index : -1;
  entry.core = coreSpan(entry.from + fade, entry.to - entry.from - 2 * fade, projectTime,
                        entriesOf(kind)[changing]);
  const reason = refusal(kind, entry, changing);
  if (reason) {
    showError(reason);
    return;
  }
  const {startMS, durationMS} = entry.core;
  following[kind] = startMS;
  const values = k.values(entry.texts);
  const done = action === "add" ?
      await call(k.add, startMS, durationMS, ...values) :
      await call(k.update, chosen.startMS, startMS, durationMS, ...values);
  // A refused edit sends no list.
  if (!done) following[kind] = -1;
}

// Each control's tooltip: what it does.
const tips = {
  "title-text": "titleTextTip", "title-start": "titleStartTip", "title-end": "titleEndTip",
  "title-position": "titlePositionTip", "title-add": "addTitleTip",
  "title-change": "changeTitleTip", "title-delete": "deleteTitleTip",
  "lower-third-name": "lowerThirdNameTip", "lower-third-role": "lowerThirdRoleTip",
  "lower-third-start": "lowerThirdStartTip", "lower-third-duration": "lowerThirdDurationTip",
  "lower-third-add": "addLowerThirdTip", "lower-third-change": "changeLowerThirdTip",
  "lower-third-delete": "deleteLowerThirdTip",
};

export function bindTextsControls() {
  for (const [id, key] of Object.entries(tips)) $(id).title = textOf(key);
  // The cuts or the opening clip changed: the same entries show at other times.
  document.addEventListener("times-changed", () => {
    for (const kind of Object.keys(kinds)) {
      const entry = entriesOf(kind)[selected[kind]];
      if (entry) showInInspector(kind, entry);
      showList(kind);
    }
  });
  for (const kind of Object.keys(kinds)) {
    const prefix = kind === "title" ? "title" : "lower-third";
    for (const [suffix, action] of [["-add", "add"], ["-change", "update"], ["-delete", "remove"]]) {
      $(prefix + suffix).addEventListener("click", () => holding(kind, () => send(kind, action)));
    }
  }
}

// Publishing: the options (quality, publish folder), a publish to a file with its progress
// and the time left, cancel, the published video's path and snapshot, opening its folder,
// and the slide deck made with the video.
import {$, address, call, hostFunction, listOf, refreshControls, showError, state, textOf,
        tokenHeaders} from "./core.js";
import {editing} from "./editor.js";
import {recordingBusy} from "./recording.js";
import {bindShareControls, refreshShareControls} from "./share.js";

// The publish folder's dialog has a client GUID of its own, so it keeps its own last folder.
const publishFolderDialog = "{6f1d2c4e-8a3b-4e57-9c1a-2b7e5d9f0a61}";

const publish = {
  quality: 0,         // the project's publish quality as the application holds it
  published: "",      // the last published video's path
  makingDeck: false,
  // The application reports the progress every few seconds; between reports the bar goes on
  // at the pace measured so far. Each report: {at, percent}, `at` on the publish's own clock.
  reports: [],
  // The publish's own clock: ms since it started, as the application times its reports, so
  // that a page that loads during a publish (given its reports so far) counts as the first
  // one does, and reports that reach the page late or together keep their times. Between
  // reports the page counts on from the last one: {publishMS, pageMS}; null while the
  // reports carry no time (the page's own clock is used then).
  clock: null,
  shown: 0,
  ticker: 0,
  timeLeft: timeLeftEstimate(),  // what the time left is said from
};

// ---- The time left -------------------------------------------------------------------------

// The time left of a publish, from the application's reports: `percent` done at `at` (ms of
// any clock the caller keeps; the page's is performance.now()). A publish starts unevenly
// (everything below 5 % is reported as 5 %, the opening clip and the encoder's start take
// their own time), so a rate measured over its first seconds may be off many times over.
// Nothing is said until the publish has run `warmUpMS` since its first report and moved
// `warmUpPercent` from the first percent it reached after it. Then the rate is measured over
// the last half of that time (`spanMS` at least), so a part that went faster or slower than
// the rest is soon forgotten; and the figure said counts down and moves toward each new
// estimate over about `settleMS`, never in one leap.
export function timeLeftEstimate({warmUpMS = 10000, warmUpPercent = 3, spanMS = 30000,
                                  settleMS = 8000} = {}) {
  let first = null;   // the first report
  const reached = [];  // the reports from the first percent above the first report's on
  let said;           // seconds said at `saidAt`
  let saidAt = 0;
  return {
    report(at, percent) {
      if (!first) first = {at, percent};
      if (reached.length > 0 || percent > first.percent) reached.push({at, percent});
    },
    // The seconds left at `at`; undefined while too little is known.
    secondsLeft(at) {
      const from = reached[0];
      const last = reached[reached.length - 1];
      if (!from || at - first.at < warmUpMS || last.percent - from.percent < warmUpPercent) {
        return undefined;
      }
      const span = Math.max(spanMS, (last.at - from.at) / 2);
      const base =
          reached.find((r) => last.at - r.at <= span && r.percent < last.percent) ?? from;
      const msPerPercent = (last.at - base.at) / (last.percent - base.percent);
      const estimate = Math.max(0, (100 - last.percent) * msPerPercent - (at - last.at)) / 1000;
      if (said === undefined) {
        said = estimate;
      } else {
        const counted = Math.max(0, said - (at - saidAt) / 1000);
        said = counted + (estimate - counted) * (1 - Math.exp(-(at - saidAt) / settleMS));
      }
      saidAt = at;
      return said;
    },
  };
}

// ---- The progress bar ----------------------------------------------------------------------

function showProgress(percent, secondsLeft) {
  publish.shown = percent;
  $("publish-progress").value = percent;
  $("publish-percent").textContent = textOf("publishPercent", Math.floor(percent));
  $("publish-time-left").textContent = secondsLeft === undefined ? "" :
      secondsLeft < 60 ? textOf("publishSecondsLeft", Math.max(1, Math.ceil(secondsLeft))) :
                         textOf("publishMinutesLeft", Math.ceil(secondsLeft / 60));
}

function publishNow() {
  const clock = publish.clock;
  return clock ? clock.publishMS + (performance.now() - clock.pageMS) : performance.now();
}

function takeReport(percent, elapsedMS) {
  const timed = typeof elapsedMS === "number" && Number.isFinite(elapsedMS);
  const at = timed ? elapsedMS : performance.now();
  publish.clock = timed ? {publishMS: at, pageMS: performance.now()} : null;
  publish.reports.push({at, percent});
  publish.timeLeft.report(at, percent);
  if (percent >= publish.shown) showProgress(percent);
}

// Percent per millisecond over the reports so far; 0 until two reports differ.
function pace() {
  const first = publish.reports[0];
  const last = publish.reports[publish.reports.length - 1];
  if (!first || last.at <= first.at || last.percent <= first.percent) return 0;
  return (last.percent - first.percent) / (last.at - first.at);
}

// The bar moves on from the last report at the measured pace, never backwards and never to
// the end before the application says so.
function tick() {
  const last = publish.reports[publish.reports.length - 1];
  const rate = pace();
  if (!last || rate <= 0) return;
  const now = publishNow();
  const expected = Math.min(99, last.percent + rate * (now - last.at));
  const percent = Math.max(publish.shown, expected);
  showProgress(percent, publish.timeLeft.secondsLeft(now));
}

function stopTicker() {
  clearInterval(publish.ticker);
  publish.ticker = 0;
}

function resetProgress() {
  stopTicker();
  publish.reports = [];
  publish.clock = null;
  publish.timeLeft = timeLeftEstimate();
  showProgress(0);
}

// ---- The result ----------------------------------------------------------------------------

// The snapshot is served by the web host for the last publish only; a new publish replaces it.
async function showSnapshot(snapshot) {
  const picture = $("publish-snapshot");
  if (picture.src) URL.revokeObjectURL(picture.src);
  picture.removeAttribute("src");
  picture.hidden = true;
  if (!snapshot) return;
  try {
    const response = await fetch(address("/publish/snapshot"),
                                 {headers: tokenHeaders, cache: "no-store"});
    if (response.status !== 200) return;
    picture.src = URL.createObjectURL(await response.blob());
    picture.hidden = false;
  } catch (error) {
    // Without the picture the path still says where the video is.
  }
}

function showResult(path) {
  publish.published = path;
  $("publish-file").textContent = path;
  $("publish-result").hidden = !path;
  $("publish-open-state").textContent = "";
  $("publish-deck-state").textContent = "";
  $("publish-deck-file").textContent = "";
}

function showPublishFolder(folder) {
  $("publish-folder-path").textContent = folder;
}

// ---- Controls ------------------------------------------------------------------------------

export function refreshPublishControls() {
  const allowed = editing();
  // A publish is refused while speech to text changes the captions it would carry.
  $("publish-local").disabled = !allowed || state.recognising;
  $("publish-quality").disabled = !allowed;
  $("publish-folder").disabled = state.publishing || recordingBusy();
  $("publish-cancel").disabled = !state.publishing;
  $("publish-open").disabled = !publish.published || state.publishing;
  $("publish-deck").disabled = !allowed || !publish.published || publish.makingDeck;
  refreshShareControls();
}

// After a publish the preview draws on the screen again (the publish took it off).
function publishEnded() {
  state.publishing = false;
  stopTicker();
  refreshControls();
  call("OnBackFromPublishOptions");
}

export const publishHandlers = {
  // The preferences also carry the publish folder (the second value); the recording panel
  // reads the rest.
  setApplicationPreferences(...p) {
    showPublishFolder(String(p[1]));
  },
  setPublishQuality(quality) {
    publish.quality = Number(quality);
    $("publish-quality").value = String(publish.quality);
  },
  // `elapsedMS`: when the application made the report, in ms since the publish started.
  // A page follows a publish from its own start or from the reports so far, which the
  // application gives a page that loads during one. A report that reaches a loading page
  // before those is among them: taken alone it would show the bar without the time left.
  setPublishProgress(percent, elapsedMS) {
    if (!state.publishing) return;
    takeReport(Number(percent), elapsedMS);
    tick();
  },
  // A page that loads during a publish: every report so far, oldest first, each with its time
  // since the publish started, and `elapsedMS`, that time now. The looks of a page that
  // followed the publish from its start (every 200 ms) are made again up to now, so this page
  // says the time left as that one: the last report may be seconds old.
  setPublishProgressSoFar(list, elapsedMS) {
    showPublishing();
    startTicker();
    const reports = listOf(list).filter(Boolean)
        .map((report) => ({percent: Number(report.percent), at: Number(report.elapsedMS)}));
    if (reports.length === 0) return;
    const nowMS = Math.max(Number(elapsedMS) || 0, reports[reports.length - 1].at);
    let next = 0;
    const takeUpTo = (at) => {
      for (; next < reports.length && reports[next].at <= at; ++next) {
        takeReport(reports[next].percent, reports[next].at);
      }
    };
    for (let at = reports[0].at; at < nowMS; at += 200) {
      takeUpTo(at);
      publish.timeLeft.secondsLeft(at);
    }
    takeUpTo(nowMS);
    publish.clock = {publishMS: nowMS, pageMS: performance.now()};
    tick();
  },
  setPublishedFile(path, snapshot) {
    showResult(String(path));
    showSnapshot(String(snapshot));
  },
  setPublishFinished(succeeded, endsEarly) {
    if (succeeded) {
      state.published = true;
      stopTicker();
      showProgress(100);
      // A recording file that ends early is named beside the word that the video is made.
      $("publish-state").textContent =
          textOf("published") + (endsEarly ? " " + String(endsEarly) : "");
    } else {
      resetProgress();
      $("publish-state").textContent = textOf("publishingFailed");
      showError(textOf("publishingFailed"));
    }
    publishEnded();
  },
  setPublishCancelled() {
    resetProgress();
    $("publish-state").textContent = textOf("publishingCancelled");
    publishEnded();
  },
  setPowerpointFile(path) {
    publish.makingDeck = false;
    $("publish-deck-file").textContent = String(path);
    $("publish-deck-state").textContent =
        path ? textOf("deckMade") : textOf("deckNotSaved");
    refreshControls();
  },
};

function showPublishing() {
  resetProgress();
  showResult("");
  showSnapshot("");
  $("publish-state").textContent = textOf("publishing");
  state.publishing = true;
  refreshControls();
}

// Between the application's reports the bar goes on at the measured pace.
function startTicker() {
  if (state.publishing && !publish.ticker) publish.ticker = setInterval(tick, 200);
}

async function startPublish() {
  showPublishing();
  if (!(await call("OnSetPublishMode", "Local")) || !(await call("OnPublish"))) {
    state.publishing = false;
    $("publish-state").textContent = "";
    refreshControls();
    return;
  }
  startTicker();
}

export function bindPublishControls() {
  // The picture's description comes from the page's table too.
  $("publish-snapshot").alt = textOf("publishSnapshotAlt");
  showProgress(0);
  $("publish-local").addEventListener("click", startPublish);
  $("publish-quality").addEventListener("change", async () => {
    const quality = Number($("publish-quality").value);
    if (await call("OnPublishQualityChanged", quality)) {
      publish.quality = quality;
    } else {
      $("publish-quality").value = String(publish.quality);
    }
  });
  $("publish-folder").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", $("publish-folder-path").textContent,
                                      textOf("publishFolderTitle"), publishFolderDialog)
        .catch(() => undefined);
    if (folder && (await call("OnPublishBasePathChanged", folder))) showPublishFolder(folder);
  });
  $("publish-cancel").addEventListener("click", () => call("OnPublishCancel"));
  $("publish-open").addEventListener("click", async () => {
    $("publish-open-state").textContent = "";
    if (!(await call("OnPublishOpen"))) {
      // The application said why; the path stays on show for going there by hand.
      $("publish-open-state").textContent = textOf("folderNotOpened");
    }
  });
  $("publish-deck").addEventListener("click", async () => {
    publish.makingDeck = true;
    $("publish-deck-state").textContent = textOf("makingDeck");
    $("publish-deck-file").textContent = "";
    refreshControls();
    if (!(await call("OnExportToPPT"))) {
      publish.makingDeck = false;
      $("publish-deck-state").textContent = textOf("deckFailed");
      refreshControls();
    }
  });
  // The publish of the project before is no result of the one open now.
  document.addEventListener("project-changed", () => {
    if (state.publishing) return;
    resetProgress();
    showResult("");
    showSnapshot("");
    publish.makingDeck = false;
    $("publish-state").textContent = "";
    refreshControls();
  });
  bindShareControls();
}

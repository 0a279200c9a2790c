// The page's calls with no project open: none yet, then after a failed open of a plain file
// ("dA") and of a folder that holds no project ("dB"), each beside the recent project. Every
// call that acts on the project, and every relative path, is sent as the page sends it; then
// the recent project is opened, a relative script and branding paths are sent, a failed open of "dA" leaves
// that project open and the rename after it renames the project. Reports, per row, the
// answer and the error lines the call added ("true|" for a call that succeeded silently).
import {byId, openFirstRecentProject, run, waitFor} from "./harness.js";
import {errorLines} from "./settings_common.js";
import {call} from "../../ui/MainUI/main.js";

async function answer(name, ...values) {
  const before = errorLines().length;
  const ok = await call(name, ...values);
  return ok + "|" + errorLines(before).join(" / ");
}

// Each row [key, call, ...values], sent in order; what each answered, under its key.
async function answers(rows) {
  const seen = {};
  for (const [key, name, ...values] of rows) seen[key] = await answer(name, ...values);
  return seen;
}

const projectCalls = (tag) => [
  [tag + "Rename", "OnRenameProject", "renamed" + tag, true],
  [tag + "Save", "OnSaveProject"],
  [tag + "Close", "OnCloseProject", 0],
  [tag + "CaptionAdd", "OnClosedCaptionAdd", 0, 1000, 2000, "A caption", 0],
  [tag + "CaptionFile", "onMsgGenerateClosedCaptionFile"],
  [tag + "Title", "OnTitleTextEntryAdd", 1000, 2000, "A title", 0],
  [tag + "LowerThird", "OnLowerThirdEntryAdd", 1000, 2000, "Name", "Role"],
  [tag + "Trim", "OnTrimStartMarker", 0],
  [tag + "Undo", "OnUndo"],
  [tag + "PublishMode", "OnSetPublishMode", "Local"],
  [tag + "SubRip", "OnGenerateSubtitleFile"],
  [tag + "Slides", "OnExportToPPT"],
  [tag + "AddRecording", "OnReadyForCapture", 0, true, "", "", false],
  [tag + "Branding", "OnBrandingVideoChanged", true, "inkdrop-white", true, "inkdrop-white",
   false, ""],
];

run(async () => {
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  const folder = recent.dataset.path.slice(0, recent.dataset.path.lastIndexOf("/"));
  const seen = {};
  // Before any open, then after each failed one.
  Object.assign(seen, await answers(projectCalls("None")));
  seen.openA = await answer("OnOpenProject", folder + "/dA");
  Object.assign(seen, await answers(projectCalls("A")));
  seen.openB = await answer("OnOpenProject", folder + "/dB");
  Object.assign(seen, await answers(projectCalls("B")));
  Object.assign(seen, await answers([
    ["relativeOpen", "OnOpenProject", "dB"],
    ["relativeUp", "OnOpenProject", "../../../../etc/passwd"],
    ["relativePublish", "OnPublishBasePathChanged", "published"],
    ["relativeProjects", "OnRecordingPreferencesChanged", Number(byId("capture-mode").value),
     byId("camera").value, byId("microphone").value, "projects", false],
    ["relativeDiagnostics", "OnSaveDiagLogs", "diagnostics.zip"],
    ["relativeIcon", "OnBrandingIconChanged", true, "logo.png", false, ""],
  ]));
  seen.projectShownBeforeOpen = byId("project-name").textContent;

  seen.recentName = await openFirstRecentProject();
  seen.relativeScript = await answer("OnSaveClosedCaptionScriptFile", "script.txt", false);
  seen.relativeBrandingVideo = await answer("OnBrandingVideoChanged", true, "sub/intro.mp4",
                                            false, "", false, "");
  seen.relativeBackground = await answer("OnBrandingVideoChanged", false, "", false, "", true,
                                         "sub/back.png");
  seen.openAWithProject = await answer("OnOpenProject", folder + "/dA");
  await waitFor("the project to be ready again", () => !byId("play").disabled);
  seen.renameWithProject = await answer("OnRenameProject", "Renamed talk", true);
  await waitFor("the renamed project", () => byId("project-name").textContent === "Renamed talk");
  seen.projectName = byId("project-name").textContent;
  return seen;
});

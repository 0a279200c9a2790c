// Preferences: one dialog with the application's preferences that no panel of their own
// shows: hardware acceleration, the folder new projects go to, usage statistics and the
// device lists. The application saves each change at once and sends the preferences again
// at the next start (setApplicationPreferences), which is what the dialog shows.
import {$, call, hostFunction, listOf, refreshControls, state, textOf} from "./core.js";
import {showRememberedSignIn} from "./cloud.js";
import {showHelpPreferences} from "./diagnostics.js";

// The project folder's dialog has a client GUID of its own, so it keeps its own last folder.
const projectFolderDialog = "{3c9e7a51-0d2f-4b86-a1e4-7f5b2c8d9e06}";

const preferences = {received: false, projectBasePath: ""};

export function refreshPreferencesControls() {
  for (const id of ["pref-hw-acceleration", "pref-project-folder", "pref-refresh-devices"]) {
    $(id).disabled = !preferences.received;
  }
  // The graphics settings are the publish's while it runs: the application refuses them.
  if (state.publishing) $("pref-hw-acceleration").disabled = true;
}

export const preferencesHandlers = {
  // The values in the order the application sends them: the recording panel reads its own,
  // the upload form the remembered sign-in (18 to 21), help its dialogs' flags (22).
  setApplicationPreferences(...p) {
    preferences.received = true;
    preferences.projectBasePath = String(p[0] ?? "");
    $("pref-project-folder-path").textContent = preferences.projectBasePath;
    $("pref-hw-acceleration").checked = Boolean(p[23]);
    showRememberedSignIn(String(p[18] ?? ""), String(p[19] ?? ""), String(p[20] ?? ""),
                         Boolean(p[21]));
    showHelpPreferences(listOf(p[22]).map(Boolean));
    refreshControls();
  },
  setIsBeaconryEnabled(on) {
    $("pref-usage-state").textContent = textOf(on ? "usageOn" : "usageOff");
  },
};

export function bindPreferencesControls() {
  $("preferences-open").addEventListener("click", () => $("preferences").showModal());
  $("preferences-close").addEventListener("click", () => $("preferences").close());
  $("pref-hw-acceleration").addEventListener("change", async (event) => {
    const on = event.target.checked;
    // A refused change shows the value still in force.
    if (!(await call("OnHWAccelerationPreferenceChanged", on))) event.target.checked = !on;
  });
  $("pref-project-folder").addEventListener("click", async () => {
    const folder = await hostFunction("browseForFolder", preferences.projectBasePath,
                                      textOf("projectFolderTitle"), projectFolderDialog)
        .catch(() => undefined);
    if (!folder) return;
    // The recording preferences travel together: the recording panel's values go along, and
    // the application answers with the preferences as saved.
    call("OnRecordingPreferencesChanged", Number($("capture-mode").value), $("camera").value,
         $("microphone").value, folder, $("switch-resolution").checked);
  });
  // The usage-statistics program shows its own choice; without it nothing opens.
  $("pref-usage").addEventListener("click", () => call("OpenBeaconryDialog"));
  $("pref-refresh-devices").addEventListener("click", () => call("RefreshDeviceList"));
}

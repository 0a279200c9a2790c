// Branding: the theme's clips before and after the video, and the icon of the user's own
// shown beside it.
import {$, call, hostFunction, listOf, textOf, state} from "./core.js";
import {recordingBusy} from "./recording.js";

// The file picker's kind that lists pictures.
const imageFiles = 0;
// An installed theme's begin clip is "<theme>-begin.mp4".
const beginClipSuffix = "-begin.mp4";

// The clips and background as the application sent them last: [background on, background,
// begin on, begin length, begin, end on, end length, end].
let brandingVideos = [false, "", false, 0, "", false, 0, ""];

const fileName = (path) => String(path).replace(/^.*[/\\]/, "");

// A clip named by a path is the user's own video; a bare name is an installed theme.
const isTheme = (value) => Boolean(value) && !/[/\\]/.test(String(value));

// The clips change the open project, not its player: with no preview (one that could not be
// made, a branding clip that plays as nothing, say) a clip can still be switched off or
// another theme taken. Not while the project changes hands, publishes or records.
function brandingAllowed() {
  return Boolean(state.projectOpenedAt) && !state.changingProject && !state.publishing &&
         !recordingBusy() && !state.closed;
}

export function refreshBrandingControls() {
  const allowed = brandingAllowed();
  const themes = $("branding-theme").options.length > 0;
  $("branding-clips").disabled = !allowed || !themes;
  $("branding-theme").disabled = !allowed || !themes;
}

function showThemeOf(value) {
  const select = $("branding-theme");
  if (isTheme(value) && [...select.options].some((option) => option.value === value)) {
    select.value = value;
  }
}

// Both clips on or off with the chosen theme; a clip switched off keeps what it named. The
// background goes back as it was.
function sendClips(on) {
  const [backgroundOn, background, , , begin, , , end] = brandingVideos;
  const theme = $("branding-theme").value;
  return call("OnBrandingVideoChanged", on, on ? theme : String(begin), on,
              on ? theme : String(end), Boolean(backgroundOn), String(background));
}

export const brandingHandlers = {
  setBrandingInfo(...info) {
    brandingVideos = info.slice(0, 8);
    state.brandingIcons = info.slice(-4);
    // The icon the application keeps, not one the page was last given.
    const [leftOn, left] = state.brandingIcons;
    $("branding-icon-name").textContent = leftOn && left ? fileName(left) : "";
    $("branding-clips").checked = Boolean(info[2]) || Boolean(info[5]);
    showThemeOf(info[4]);
  },
  setBrandVideoNames(names) {
    const select = $("branding-theme");
    select.replaceChildren(...listOf(names).map(String)
        .filter((name) => name.endsWith(beginClipSuffix))
        .map((name) => {
          const theme = name.slice(0, -beginClipSuffix.length);
          return new Option(theme, theme);
        }));
    showThemeOf(brandingVideos[4]);
    refreshBrandingControls();
  },
};

export function bindBrandingControls() {
  $("branding-clips").title = textOf("brandingClipsTitle");
  $("branding-theme").title = textOf("brandingThemeTitle");
  $("branding-clips").addEventListener("change", async () => {
    const box = $("branding-clips");
    // A refused change leaves the clips as the application keeps them.
    if (!(await sendClips(box.checked))) box.checked = !box.checked;
  });
  // A refused theme (one installed only in part, a clip that does not play) leaves the
  // theme the application still plays shown, not the one it refused.
  $("branding-theme").addEventListener("change", async () => {
    if ($("branding-clips").checked && !(await sendClips(true))) showThemeOf(brandingVideos[4]);
  });

  // The chosen picture becomes the left icon, switched on; the right one stays as it was.
  // The application reads it first and refuses a file that is no picture (its reason shows
  // among the errors); without a project it keeps the choice for the next recording.
  $("branding-icon").title = textOf("brandingIconTitle");
  $("branding-icon").addEventListener("click", async () => {
    const [, left, rightOn, right] = state.brandingIcons;
    const start = String(left).replace(/[^/\\]*$/, "");
    const icon = await hostFunction("browseForFile", start, textOf("brandingIconTitle"),
                                    imageFiles)
        .catch(() => undefined);
    if (icon && (await call("OnBrandingIconChanged", true, icon, Boolean(rightOn),
                            String(right)))) {
      state.brandingIcons = [true, icon, rightOn, right];
      $("branding-icon-name").textContent = fileName(icon);
    }
  });
}

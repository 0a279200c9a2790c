// Branding: the icon of the user's own shown beside the video.
import {$, call, hostFunction, textOf, state} from "./main.js";

// The file picker's kind that lists pictures.
const imageFiles = 0;

export const brandingHandlers = {
  setBrandingInfo(...info) { state.brandingIcons = info.slice(-4); },
};

export function bindBrandingControls() {
  // The chosen picture becomes the left icon, switched on; the right one stays as it was.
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
      $("branding-icon-name").textContent = icon.replace(/^.*[/\\]/, "");
    }
  });
}

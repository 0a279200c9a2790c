// Chooses the branding icon through the file dialog (from the home folder into a folder with
// a Unicode name, then the picture in it); reports the dialog's title and filter and the name
// the page shows.
import {byId, openFirstRecentProject, run, waitFor} from "./harness.js";
import {chooseBrandingIcon} from "./settings_common.js";

run(async () => {
  await openFirstRecentProject();
  const {title, filter} = await chooseBrandingIcon("Marken & „Logos“", "Logo 1.png");
  const shown = await waitFor("the name shown", () => byId("branding-icon-name").textContent);
  return {title, filter, shown, tooltip: byId("branding-icon").title};
});

// Chooses the branding icon through the file dialog (from the home folder into a folder with
// a Unicode name, then the picture in it); reports the dialog's title and filter and the name
// the page shows.
import {buttonIn, byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("branding-icon");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const title = byId("picker-title").textContent;
  const filter = byId("picker-filter").textContent;
  const home = buttonIn("picker-places", "Home");
  home.click();
  // The listing of the home folder itself, not the start folder's still on show.
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  const folder = await waitFor("the icon folder",
                               () => buttonIn("picker-entries", "Marken & „Logos“"));
  folder.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  const icon = await waitFor("the icon", () => buttonIn("picker-entries", "Logo 1.png"));
  icon.click();
  await waitFor("the icon selected", () => buttonIn("picker-entries", "Logo 1.png")
      .getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  const shown = await waitFor("the name shown", () => byId("branding-icon-name").textContent);
  return {title, filter, shown, tooltip: byId("branding-icon").title};
});

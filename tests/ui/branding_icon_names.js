// Opens the branding icon's file dialog in a folder holding a picture whose name is not
// UTF-8: reports the names the dialog lists and the reason OK on that picture shows, then
// chooses the other picture and reports the name the page shows.
import {buttonIn, byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  await click("branding-icon");
  await waitFor("the dialog", () => byId("picker").open && buttonIn("picker-places", "Home"));
  const home = buttonIn("picker-places", "Home");
  home.click();
  await waitFor("the home folder", () => byId("picker-folder").textContent === home.title);
  const folder = await waitFor("the icon folder", () => buttonIn("picker-entries", "Marken"));
  folder.dispatchEvent(new MouseEvent("dblclick", {bubbles: true}));
  await waitFor("the icons", () => buttonIn("picker-entries", "Logo 1.png"));
  const names = () => [...byId("picker-entries").querySelectorAll("button")]
      .map((button) => button.textContent);
  const listed = names().join("|");
  buttonIn("picker-entries", "bad\uFFFD.png").click();
  await waitFor("the odd name selected", () => buttonIn("picker-entries", "bad\uFFFD.png")
      .getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  const refusal = await waitFor("the reason", () => !byId("picker-message").hidden &&
                                                    byId("picker-message-text").textContent);
  buttonIn("picker-entries", "Logo 1.png").click();
  await waitFor("the icon selected", () => buttonIn("picker-entries", "Logo 1.png")
      .getAttribute("aria-selected") === "true");
  byId("picker-ok").click();
  await waitFor("the dialog to close", () => !byId("picker").open);
  const shown = await waitFor("the name shown", () => byId("branding-icon-name").textContent);
  return {listed, refusal, shown};
});

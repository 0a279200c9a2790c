// Sends a text with a carriage return, a line feed and a tab through the page's own call
// writer; the stand-in core sends it back as the project's name, which the page shows.
import {byId, run, waitFor} from "./harness.js";
import {call} from "../../ui/MainUI/main.js";

run(async () => {
  await waitFor("the recent projects", () => document.querySelector("button.recent"));
  await call("OnEchoText", "a\r\nb\tc\r");
  const shown = await waitFor("the name sent back", () => byId("project-name").textContent);
  return {shown: JSON.stringify(shown)};
});

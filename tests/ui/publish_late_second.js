// The second tab, opened while the first tab's publish runs. Once it shows that publish
// under way, the end of an earlier publish reaches it late: the page's own handling of
// setPublishFinished, which asks the application to draw on the screen again
// ("OnBackFromPublishOptions"). Reports (through the browser's local storage) what the
// application answered and said, and how the publish under way ended: the video's path, or
// "failed".
import {byId, waitFor} from "./harness.js";
import {errorLines, whenCallDone} from "./settings_common.js";
import {handlers} from "../../ui/MainUI/core.js";

(async () => {
  await waitFor("the publish under way",
                () => byId("publish-state").textContent === "Publishing…");
  const errorsBefore = errorLines().length;
  const answered = whenCallDone("OnBackFromPublishOptions");
  handlers.setPublishFinished(1);
  const seen = {lateEndAnswered: String(await answered),
                lateEndSaid: errorLines(errorsBefore).join(" / ")};
  // The bound counts from the application's last call, which comes with each report of the
  // publish's progress.
  seen.publishedFile = await waitFor("the publish's own end", () =>
      byId("publish-file").textContent ||
      (byId("publish-state").textContent === "Publishing failed." ? "failed" : null),
      180000, () => byId("messages").lastElementChild?.textContent);
  seen.laterErrors = errorLines(errorsBefore).join(" / ");
  return seen;
})().then((seen) => localStorage.setItem("publishLateSecond", JSON.stringify(seen)),
          (error) => localStorage.setItem("publishLateSecond",
                                          JSON.stringify({secondError: error.message})));

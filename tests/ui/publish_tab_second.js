// The second tab, opened while the first tab's publish runs: reports (through the browser's
// local storage) the time left it shows when it first shows the publish's progress, with
// what the first tab said then, and cancels the publish.
import {byId, click, waitFor} from "./harness.js";

(async () => {
  const seen = await waitFor("the publish's progress", () => {
    const percent = byId("publish-percent").textContent;
    if (byId("publish-state").textContent !== "Publishing…" || !percent || percent === "0 %") {
      return null;
    }
    return {secondPercent: percent, secondTimeLeft: byId("publish-time-left").textContent,
            firstTimeLeftThen: localStorage.getItem("publishFirstSays")};
  });
  await click("publish-cancel");
  await waitFor("the publish to stop",
                () => byId("publish-state").textContent === "Publishing cancelled.");
  return seen;
})().then((seen) => localStorage.setItem("publishSecond", JSON.stringify(seen)),
          (error) => localStorage.setItem("publishSecond",
                                          JSON.stringify({secondError: error.message})));

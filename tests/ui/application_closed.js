// Reports once the page is up; the test then ends the application's side. Reports the
// notice the page shows and how many controls are still enabled.
import {byId, report, waitFor} from "./harness.js";

waitFor("the recent projects", () => document.querySelector("button.recent"))
    .then(() => report({ready: "yes"}))
    .then(() => waitFor("the closed notice", () => !byId("application-closed").hidden))
    .then(() => report({
      notice: byId("application-closed").textContent,
      enabled: [...document.querySelectorAll("button, input, select")]
          .filter((control) => !control.disabled).length,
    }))
    .catch((error) => report({error: error.message}));

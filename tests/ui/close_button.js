// Clicks the close button once the application has started the page. The report goes
// first: closing ends the application, and with it the host that takes reports.
import {byId, report, waitFor} from "./harness.js";

waitFor("the recent projects", () => document.querySelector("button.recent"))
    .then(() => report({closing: "yes"}))
    .then(() => byId("close-app").click())
    .catch((error) => report({error: error.message}));

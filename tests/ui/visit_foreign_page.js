// Once the interface is up, the tab goes on to a page of another local server (its port in
// the address's "foreign" parameter), as a user following a link would.
import {report, waitFor} from "./harness.js";

waitFor("the recent projects", () => document.querySelector("button.recent"))
    .then(() => report({ready: "yes"}))
    .then(() => {
      const port = new URLSearchParams(location.search).get("foreign");
      location.href = "http://127.0.0.1:" + port + "/attack.html";
    })
    .catch((error) => report({error: error.message}));

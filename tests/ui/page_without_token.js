// A tab opened at the interface's address as the address bar shows it, without the run's
// token: what it says once it has tried to reach the application. A page without the token
// cannot report, so what it saw goes to the browser's local storage for the first tab.
import {byId, waitFor} from "./harness.js";

waitFor("the page's notice", () => !byId("application-closed").hidden &&
        byId("application-closed").textContent)
    .then((notice) => ({tokenlessNotice: notice, tokenlessTitle: document.title,
                        tokenlessOpenDisabled: byId("open-path").disabled}),
          (error) => ({tokenlessError: error.message}))
    .then((seen) => localStorage.setItem("pageWithoutToken", JSON.stringify(seen)));

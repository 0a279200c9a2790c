// The application's own page: reports once the application has answered its start (the
// test then opens the address bar's address, without the token, in a second tab,
// page_without_token.js); then reports what that tab said and that this page still opens a
// project, the application running all along.
import {byId, openFirstRecentProject, run, waitFor} from "./harness.js";

localStorage.removeItem("pageWithoutToken");
run(async () => {
  await waitFor("a recent project", () => document.querySelector("button.recent"));
  return {firstReady: "yes"};
}).then(() => run(async () => {
  const seen = JSON.parse(await waitFor("the tab without the token",
                                        () => localStorage.getItem("pageWithoutToken")));
  const name = await openFirstRecentProject();
  return {...seen, firstOpened: name,
          firstNotice: byId("application-closed").hidden ? "" :
                                                           byId("application-closed").textContent};
}));

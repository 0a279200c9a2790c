// The share dialog's page for YouTube: signs in, uploads the published video with a title,
// waits for 100 % and the success text, reports, and once the test has kept what the page
// shows (share_go.js is served), closes the dialog as a person does.
import {byId, waitFor} from "./harness.js";
import {reportThenClose, type, uploadWith} from "./share_common.js";

reportThenClose(async () => {
  await waitFor("the sign-in form", () => !byId("yt-login").hidden &&
                                          !byId("yt-login-button").disabled && byId("yt-user"));
  const heading = byId("heading").textContent;
  const categories = [...byId("video-category").options].map((option) => option.value).join("|");
  type("yt-user", "dana");
  type("yt-password", "s3cret");
  byId("yt-login-button").click();
  const shown = await uploadWith({title: "Our talk", description: "", tags: "talk, demo"});
  return {dialogHeading: heading, categories, ...shown, dialogError: ""};
});

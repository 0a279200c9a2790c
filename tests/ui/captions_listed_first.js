// Opens the project and reports how many captions were listed the first moment "Add caption"
// could be pressed, and what adding a caption at a listed caption's start then says.
import {byId, run, shownErrors, waitFor} from "./harness.js";
import {listedCaptions, notice, type} from "./captions_common.js";

const listedCount = () => document.querySelectorAll("#caption-list .caption-entry").length;

run(async () => {
  const recent = await waitFor("a recent project", () => document.querySelector("button.recent"));
  recent.click();
  // Watched from the click on: before, no project was open to add to.
  await waitFor("Add caption to be enabled", () => !byId("caption-add").disabled);
  const listedWhenEnabled = listedCount();
  byId("captions-notice").textContent = "";
  type(byId("caption-new-start"), "0.070");
  type(byId("caption-new-duration"), "0.010");
  type(byId("caption-new-text"), "TYPED AT ONCE");
  byId("caption-add").click();
  const said = await waitFor("the panel's answer", notice);
  return {listedWhenEnabled, said, listed: listedCaptions().split(" ; ").length,
          errors: shownErrors()};
});

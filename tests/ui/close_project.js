// Opens a project, closes it, and reports what the page still shows of it: the lists and
// times of a closed project leave with it.
import {byId, click, openFirstRecentProject, run, waitFor} from "./harness.js";
import {type} from "./texts_common.js";

const items = (id) => byId(id).children.length;

run(async () => {
  await openFirstRecentProject();
  await waitFor("the captions panel", () => !byId("caption-add").disabled);
  type("caption-new-start", "2");
  type("caption-new-duration", "1");
  type("caption-new-text", "Gone with the project");
  await click("caption-add");
  await waitFor("the caption in the list", () => items("caption-list") > 0);
  const before = {layoutsBefore: items("switch-over-list"),
                  durationBefore: byId("duration").textContent};
  await click("project-close");
  const closed = await waitFor("the close", () => byId("project-state").textContent);
  return {...before, closed, layouts: items("switch-over-list"), cuts: items("trim-list"),
          captions: items("caption-list"),
          duration: byId("duration").textContent, time: byId("time").textContent,
          name: byId("project-name").textContent};
});

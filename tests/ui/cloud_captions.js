// Asks the installation's cloud service (the local stand-in) for the open talk's captions and
// follows what the cloud panel shows until they are in the caption list. Reports once the
// panel shows the service's refusal (the test then lets the service take the request), then
// every state and problem text the panel showed, in order, and the captions the list holds.
import {listedCaptions} from "./captions_common.js";
import {byId, click, follow, openFirstRecentProject, protocolTextShown, report, run, screenshot,
        waitFor} from "./harness.js";

const states = follow("captions-state");
const problems = follow("captions-error");

// A wait that gives up names what the panel showed until then.
const showing = (what, condition) => waitFor(what, condition).catch((error) => {
  throw new Error(error.message + "; states: " + states.join(" | ") + "; problems: " +
                  problems.join(" | "));
});

run(async () => {
  await openFirstRecentProject();
  const service = await waitFor("the cloud service's state",
                                () => byId("cloud-service").textContent);
  await click("captions-request");
  const requested = await showing("the request to be shown", () => {
    const text = byId("captions-state").textContent;
    return text.startsWith("Captions requested") ? text : "";
  });
  const problem = await showing("the service's refusal", () => byId("captions-error").textContent);
  byId("cloud").scrollIntoView();
  await screenshot("cloud-captions-refused");
  await report({problem});
  await showing("the captions to be ready", () =>
    byId("captions-state").textContent === "Captions are ready.");
  const captions = await showing("the cloud's captions in the list", () => {
    const listed = listedCaptions();
    return listed.includes("far away") ? listed : "";
  });
  byId("cloud").scrollIntoView();
  return {service, requested, states: states.join(" | "), problems: problems.join(" | "),
          problemAtEnd: byId("captions-error").textContent, captions,
          leaked: protocolTextShown()};
});

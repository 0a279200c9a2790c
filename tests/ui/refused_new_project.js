// "New project" with a microphone that went away after the list was made: the application
// refuses it. Reports what the recording panel says then and whether it can be pressed again.
import {byId, click, run, shownErrors, waitFor} from "./harness.js";
import {whenCallDone} from "./settings_common.js";

run(async () => {
  const microphone = byId("microphone");
  await waitFor("the devices", () => !microphone.disabled && microphone.options.length > 0);
  const stateBefore = byId("record-state").textContent;
  microphone.append(new Option("A microphone unplugged since", "A microphone unplugged since"));
  microphone.value = "A microphone unplugged since";
  const answered = whenCallDone("OnReadyForCapture");
  await click("new-project");
  const ok = await answered;
  await waitFor("the refusal", () => byId("errors").children.length > 0);
  return {ok, stateBefore, stateAfter: byId("record-state").textContent,
          newProjectEnabled: !byId("new-project").disabled, errors: shownErrors()};
});

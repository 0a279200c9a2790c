// Starts a recording, then tries to open a recent project (and keeps recording) and to
// close (and ends and keeps the recording). Reports the question the page asked; the
// answer that closes goes last, since closing ends the run.
import {byId, report, run, waitFor, whenAnswered} from "./harness.js";

const question = () => waitFor("the question", () => byId("keep-recording"));

run(async () => {
  const started = whenAnswered("OnStartCapture");
  await waitFor("the recent projects", () => document.querySelector("button.recent"));
  byId("new-project").click();
  await started;
  document.querySelector("button.recent").click();
  const asked = await question();
  const seen = {
    question: asked.querySelector("p").textContent,
    answers: [...asked.querySelectorAll("button")].map((b) => b.textContent).join("|"),
  };
  asked.querySelector("button.cancel").click();
  seen.questionGone = byId("keep-recording") ? "no" : "yes";
  byId("close-app").click();
  await question();
  return seen;
}).then(() => byId("keep-recording").querySelector("button.confirm").click());

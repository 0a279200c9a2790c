// Publishes the first recent project and shares it to YouTube through the share dialog
// (driven by share_dialog.js in the dialog's own page).
import {run} from "./harness.js";
import {shareThroughDialog} from "./share_common.js";

run(() => shareThroughDialog("0"));

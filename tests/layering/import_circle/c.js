export {a} from "./a.js";
export const c = () => 2;

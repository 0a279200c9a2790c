// A fixture of the import-circle check: a.js -> b.js -> c.js -> a.js.
import {b,
        bToo}
    from "./b.js";
export const a = () => b() + bToo;

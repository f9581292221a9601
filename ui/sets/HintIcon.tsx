// The hint icon lives in common/ so screens below the library can use it too.
export { HintIcon } from "../common/HintIcon";

// The connection every repository of this page shares, over the real bridge.
import { bridge } from "../bridge";
import { createPageLogger } from "../logger";
import { createDatabaseSource, type DatabaseSource } from "./connection";

let source: DatabaseSource | null = null;

export const sharedDatabase: DatabaseSource = () => {
  source ??= createDatabaseSource(bridge, createPageLogger("DB", bridge.log));
  return source();
};

// The connection every repository of this page shares, over the real bridge.
import { bridge } from "../bridge";
import { pageLogger } from "../page-loggers";
import { createDatabaseSource, type DatabaseSource } from "./connection";

let source: DatabaseSource | null = null;

export const sharedDatabase: DatabaseSource = () => {
  source ??= createDatabaseSource(bridge, pageLogger("DB"));
  return source();
};

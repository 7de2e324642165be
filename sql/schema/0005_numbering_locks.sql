-- A client holds at most one lock per document; the lock tables are searched by document and
-- by module lock key.
create unique index Sys_docLocks_Own on Sys_docLocks(Spid, appStartTime, ModCode, DocId);
create index Sys_ModLocks_Key on Sys_ModLocks(ModCode, LockType, ExtCode);

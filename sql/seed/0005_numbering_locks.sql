-- The numbering module and the lock catalogue.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, DocFldName, KeyFldName, KeyFldCDesc, docStatus)
values (100130, '文件编号设置', '1', 30, false, true, 'sys_docNum', 'CDesc', 'ModCode', '模块', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 100130, true, true, true, true, true, true, true, true, true, true);

-- Document locks: what the holder is doing (the busy message says "…上" + text + "此文件"),
-- and the operation that takes the lock.
insert into sys_Msg(Class, Code, msgText, extCode) values
 ('docLockType', 1, '查看', 'acs'), ('docLockType', 2, '修改', 'chg'),
 ('docLockType', 3, '删除', 'del'), ('docLockType', 4, '打印', 'prn');

-- Which held lock blocks which operation of another client: Code = lock type × 10 + n.
-- Viewing and printing only keep others from deleting; a change blocks changes, deletes and
-- the check and approval actions; a delete blocks everything.
insert into sys_Msg(Class, Code, msgText, extCode) values
 ('docLockDisable', 11, '查看时不可删除', 'del'),
 ('docLockDisable', 21, '修改时不可修改', 'chg'), ('docLockDisable', 22, '修改时不可删除', 'del'),
 ('docLockDisable', 23, '修改时不可复核', 'Chk'), ('docLockDisable', 24, '修改时不可批准', 'App'),
 ('docLockDisable', 31, '删除时不可查看', 'acs'), ('docLockDisable', 32, '删除时不可修改', 'chg'),
 ('docLockDisable', 33, '删除时不可删除', 'del'), ('docLockDisable', 34, '删除时不可打印', 'prn'),
 ('docLockDisable', 35, '删除时不可复核', 'Chk'), ('docLockDisable', 36, '删除时不可批准', 'App'),
 ('docLockDisable', 41, '打印时不可删除', 'del');

-- Module locks: the busy message says "…上进行" + text; types without a text show the module's
-- name.  Later modules add the types they use.
insert into sys_Msg(Class, Code, msgText) values
 ('ModLockType', 4, '用户组模块授权编辑'), ('ModLockType', 5, '个人喜好设定'),
 ('ModLockType', 6, '用户地点部门授权编辑'), ('ModLockType', 7, '用户资料编辑'),
 ('ModLockType', 10, '调整模块版面设置');

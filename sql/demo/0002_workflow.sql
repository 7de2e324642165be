-- Numbering records go through checking and approval in the demo company, and one of them is
-- still being edited, so the workflow can be walked from its edit window.
insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, canResetStatus, docStatus)
values (100130, '编号设置', 'NR:SN', 1, 1, 3, 0, true, true, 7);

update sys_docNum set docStatus = 1, docNum = 'NR001', CrBy = 'sys', CrDate = korvane_now() where ModCode = 100113;
update sys_docNum set nextSn = 2 where ModCode = 100130;

-- The settings window edits the card machines as its item rows; a machine is known by its
-- number (the punch files name it), so a number may stand only once.
update sys_ModList set ItemTblName = 'Kq_Mach', ItemTblDesc = '考勤机', ItemKeyFldName = 'MachNo',
       ItemKeyFldCDesc = '考勤机号码', CheckItemKey = true
where ModCode = 100110;

-- The settings row is the document of a module without approval, yet the catalogue gave it
-- the status "approved", under which it can never be modified.  A row that an approval
-- workflow of the module has taken through its statuses is left as it is.
update sys_Coinfo set docStatus = 1
where docStatus = 7 and not exists (select 1 from sys_docNum where ModCode = 100110 and needApp);

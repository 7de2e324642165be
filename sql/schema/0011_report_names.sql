-- A report's name is unique within its module, and among the general reports (which belong to
-- no module).  The catalogue checks it before writing; the index keeps two administrators who
-- import or save under the same name at the same moment from both getting in.
create unique index sys_xlsRepts_name on sys_xlsRepts (coalesce(ModCode, 0), RptName);

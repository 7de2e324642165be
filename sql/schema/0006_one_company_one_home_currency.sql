-- One settings row and at most one home currency.  A second of either stops every client at
-- start-up, so the database itself refuses them.
--
-- A database that already holds a second row is not put right here: which row is the real one
-- is the administrator's decision.  The upgrade stops instead (nothing of it is applied) and
-- says what to correct.
do $$
declare
    companies integer := (select count(*) from sys_Coinfo);
    homes text := (select string_agg(CurCode::text, ', ' order by CurCode) from Mf_Cur where IsFixedCur);
begin
    if companies > 1 then
        raise exception using errcode = '23505',
            message = format('公司信息表sys_Coinfo中有%s行，只能有一行。请删除多余的行后再升级数据库', companies);
    end if;
    if (select count(*) from Mf_Cur where IsFixedCur) > 1 then
        raise exception using errcode = '23505',
            message = format('货币表Mf_Cur中有多个本位币(IsFixedCur)：%s，只能有一个。请只保留公司信息中选定的本位币后再升级数据库', homes);
    end if;
end
$$;

create unique index sys_Coinfo_OneRow on sys_Coinfo((true));
create unique index Mf_Cur_OneHomeCurrency on Mf_Cur((true)) where IsFixedCur;

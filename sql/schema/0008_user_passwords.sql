-- Password hashes move out of sys_User into a table of their own.  sys_User is read by every
-- client and by the lists, reports and formulas that administrators write, and a whole-row
-- read (A::text, to_jsonb(A)) carries every column along without naming it; the SQL guard
-- refuses any administrator's statement that names sys_UserPassword.
create table sys_UserPassword (
    UserSid integer primary key references sys_User(Sid) on delete cascade,
    Hash    varchar(200) not null
);
-- No statistics on the hashes: pg_stats would show sampled values of the column.
alter table sys_UserPassword alter column Hash set statistics 0;

insert into sys_UserPassword(UserSid, Hash) select Sid, Password from sys_User where Password is not null;
update sys_User set Password = null where Password is not null;

-- Statements that still write sys_User.Password (scripts an administrator keeps) have the
-- hash moved here; the column stays empty.
create function korvane_move_password() returns trigger
language plpgsql as $$
begin
    insert into sys_UserPassword(UserSid, Hash) values (new.Sid, new.Password)
    on conflict (UserSid) do update set Hash = excluded.Hash;
    update sys_User set Password = null where Sid = new.Sid;
    return null;
end
$$;
create trigger sys_User_MovePassword after insert or update of Password on sys_User
    for each row when (new.Password is not null) execute function korvane_move_password();

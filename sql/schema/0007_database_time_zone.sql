-- The time zone of the company's stamps belongs to the database, not to each client.
--
-- A session's TimeZone setting is the wrong source: libpq sends the client's PGTZ at connect,
-- and a value sent at connect outranks the database's own setting for that session.  So the
-- server's clock is read in the zone pinned on the database itself (ALTER DATABASE … SET
-- timezone, as korvane-admin does), found in the catalogue where no client can change it.  A
-- database without a pinned zone follows the session's zone, as before.
create or replace function korvane_time_zone() returns text
language sql stable as $$
    select coalesce((select substr(c, strpos(c, '=') + 1)
                       from pg_db_role_setting s cross join unnest(s.setconfig) c
                      where s.setdatabase = (select oid from pg_database where datname = current_database())
                        and s.setrole = 0
                        and lower(split_part(c, '=', 1)) = 'timezone'
                      limit 1),
                    current_setting('TimeZone'))
$$;

-- The server's current time as the program writes it into data, in the database's zone.
-- statement_timestamp() moves with every statement, unlike now(), which stands still for a
-- whole transaction.  Tests pin the clock with  set korvane.fake_now = '2026-01-31 08:00:00'.
create or replace function korvane_now() returns timestamp
language sql stable as $$
    select coalesce(nullif(current_setting('korvane.fake_now', true), '')::timestamp,
                    statement_timestamp() at time zone korvane_time_zone())
$$;

-- Pins the database's time zone to a zone the server knows (its name in pg_timezone_names,
-- any letter case) and returns that name.  The caller needs the right to alter the database
-- (its owner); sessions opened afterwards start in the zone too.
create or replace function korvane_pin_time_zone(zone text) returns text
language plpgsql as $$
declare
    known text;
begin
    select name into known from pg_timezone_names
     where lower(name) = lower(zone) order by name = zone desc, name limit 1;
    if known is null then
        raise exception using errcode = '22023',
            message = format('数据库服务器不认识时区%s(可用的时区见pg_timezone_names，例如Asia/Shanghai)', coalesce(zone, ''));
    end if;
    execute format('alter database %I set timezone to %L', current_database(), known);
    return known;
end
$$;

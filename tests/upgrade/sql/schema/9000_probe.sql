-- A script the template database has not seen: it stands for the schema of a newer program.
create table upgrade_probe(x integer);
insert into upgrade_probe values (1);

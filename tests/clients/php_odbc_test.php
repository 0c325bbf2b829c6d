<?php
// PHP's odbc functions and PDO_ODBC as the PHP manual shows them, on the
// fixtures. Run by ctest with ODBCSYSINI pointing at the build tree's
// registration; exits with 77 (skipped) when php-odbc is not installed.

if (!function_exists('odbc_connect') || !extension_loaded('pdo_odbc')) {
    echo "skipped: php-odbc (odbc and PDO_ODBC) is not installed (scripts/install-deps)\n";
    exit(77);
}

$failures = 0;
function check(string $what, $actual, $expected): void {
    global $failures;
    if ($actual !== $expected) {
        $failures++;
        echo "FAIL $what: expected ", var_export($expected, true), ", got ", var_export($actual, true), "\n";
    } else {
        echo "ok   $what\n";
    }
}

$fixtures = getenv('KELVARA_FIXTURES_DIR');
$dsn = 'Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=' . $fixtures . '/fixtures.mdb';

// --- odbc_* ---
$c = odbc_connect($dsn, '', '');
check('odbc_connect', $c !== false, true);
check('odbc_autocommit off', odbc_autocommit($c, false), true);
check('odbc_commit', odbc_commit($c), true);

$tables = [];
$r = odbc_tables($c, null, null, '%', 'TABLE');
while ($row = odbc_fetch_array($r)) {
    $tables[] = $row['TABLE_NAME'];
}
check('odbc_tables lists AllTypes', in_array('AllTypes', $tables, true), true);

$columns = [];
$r = odbc_columns($c, null, null, 'AllTypes', '%');
while ($row = odbc_fetch_array($r)) {
    $columns[] = $row['COLUMN_NAME'];
}
check('odbc_columns', array_slice($columns, 0, 4), ['ID', 'Name', 'Notes', 'Tiny']);

$r = odbc_exec($c, 'select * from AllTypes order by ID');
$row = odbc_fetch_array($r);
check('text', $row['Name'], 'Alice');
check('memo', $row['Notes'], 'Short note');
check('byte', $row['Tiny'], '7');
check('currency', $row['Price'], '1234.5678');
check('decimal', $row['Exact'], '12345678901234.5678');
check('date and time', $row['Stamp'], '2024-02-29 13:45:07');
check('yes/no', $row['Flag'], '1');
check('guid', $row['Guid'], '3F2504E0-4F89-11D3-9A0C-0305E82C3301');

$s = odbc_prepare($c, 'select Name from AllTypes where ID = ?');
check('odbc_execute with a parameter', odbc_execute($s, [4]), true);
check('parameter result', odbc_fetch_array($s)['Name'], 'He said "hi", then left');

$keys = [];
$r = odbc_primarykeys($c, null, null, 'AllTypes');
while ($row = odbc_fetch_array($r)) {
    $keys[] = $row['COLUMN_NAME'];
}
check('odbc_primarykeys', $keys, ['ID']);
odbc_close($c);

// --- PDO_ODBC, with its default options (the driver manager's cursor
// library if the driver needs it) ---
$pdo = new PDO('odbc:' . $dsn, null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$row = $pdo->query('select Notes, Blob, Name from AllTypes where ID = 1')->fetch(PDO::FETCH_ASSOC);
check('PDO memo', $row['Notes'], 'Short note');
// PDO_ODBC reads every column as text: binary data comes as hex digits.
check('PDO OLE object', $row['Blob'], '00017F80FF');
check('PDO column after a memo', $row['Name'], 'Alice');
check('PDO memo alone', $pdo->query('select Notes from AllTypes where ID = 1')->fetchColumn(), 'Short note');

// PDO_ODBC sends parameter values at execution time (SQLParamData), which
// the driver does not take yet: the prepared statement here has none.
$statement = $pdo->prepare('select ID, Tiny from AllTypes where ID >= 6 order by ID');
$statement->execute();
$rows = $statement->fetchAll(PDO::FETCH_NUM);
check('PDO prepared', $rows[0], ['6', '255']);
check('PDO NULL', $rows[1][1], null);
check('PDO people', count($pdo->query('select * from People')->fetchAll()), 1000);
$pdo->beginTransaction();
check('PDO commit', $pdo->commit(), true);

exit($failures === 0 ? 0 : 1);

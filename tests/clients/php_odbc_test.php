<?php
// PHP's odbc functions and PDO_ODBC as the PHP manual shows them, on the
// fixtures. Run by ctest with ODBCSYSINI pointing at the build tree's
// registration, and by scripts/test-package against the installed package's
// system-wide one; exits with 77 (skipped) when php-odbc is not installed.
// KELVARA_ODBC_DRIVER names the registered driver to connect through (by
// default the name most connection strings use).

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
$driver = getenv('KELVARA_ODBC_DRIVER') ?: 'Microsoft Access Driver (*.mdb, *.accdb)';
$dsn = 'Driver={' . $driver . '};Dbq=' . $fixtures . '/fixtures.mdb';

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
$s = odbc_prepare($c, 'select ID from People where FirstName = ? and City = ?');
check('odbc_execute with text parameters', odbc_execute($s, ['David', 'Austin, TX']), true);
check('text parameter result', odbc_fetch_array($s)['ID'], '4');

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

$statement = $pdo->prepare('select ID, Tiny from AllTypes where ID >= 6 order by ID');
$statement->execute();
$rows = $statement->fetchAll(PDO::FETCH_NUM);
check('PDO prepared', $rows[0], ['6', '255']);
check('PDO NULL', $rows[1][1], null);

// PDO_ODBC sends every parameter value as text at execution time
// (SQLParamData and SQLPutData), typed by SQLDescribeParam.
$statement = $pdo->prepare('select Name from AllTypes where ID = ?');
$statement->execute([4]);
check('PDO ? parameter', $statement->fetchColumn(), 'He said "hi", then left');
$statement->closeCursor();
$statement->execute([1]);
check('PDO ? parameter, executed again', $statement->fetchColumn(), 'Alice');
$statement = $pdo->prepare('select ID from People where FirstName = ? and City = ? and ID < ?');
$statement->execute(['David', 'Austin, TX', 100]);
check('PDO three parameters', $statement->fetchAll(PDO::FETCH_COLUMN), ['4', '48', '80']);
$statement = $pdo->prepare('select ID from AllTypes where Name = :name');
$statement->execute([':name' => '日本語テキスト 😀']);
check('PDO named parameter, UTF-8 text', $statement->fetchColumn(), '8');
$statement = $pdo->prepare('select Count(*) from AllTypes where Name = ?');
$statement->bindValue(1, null, PDO::PARAM_NULL);
$statement->execute();
check('PDO null parameter', $statement->fetchColumn(), '0');
$statement = $pdo->prepare('select ID from AllTypes where ID = ?');
$statement->bindValue(1, 6, PDO::PARAM_INT);
$statement->execute();
check('PDO integer parameter', $statement->fetchColumn(), '6');
// A stream bound as a LOB is read and sent in pieces of 8 KB.
$stream = fopen('php://memory', 'r+');
fwrite($stream, 'Alice');
rewind($stream);
$statement = $pdo->prepare('select ID from AllTypes where Name = ?');
$statement->bindParam(1, $stream, PDO::PARAM_LOB);
$statement->execute();
check('PDO stream parameter', $statement->fetchColumn(), '1');
check('PDO people', count($pdo->query('select * from People')->fetchAll()), 1000);
$pdo->beginTransaction();
check('PDO commit', $pdo->commit(), true);

exit($failures === 0 ? 0 : 1);

#!/usr/bin/perl
# An RFC 3161 time-stamping server on 127.0.0.1 for the tests: openssl's
# "ts -reply" behind a minimal HTTP/1.0 handler, one request at a time.
#   time-stamp-server.pl PORT-FILE WORK-DIR answer|fail|junk|silent -- OPENSSL-TS-REPLY-OPTIONS...
# It listens on a free port, writes the port number to PORT-FILE and serves
# until it is ended. "answer" replies with openssl's time-stamp token;
# "fail" reads each request and answers HTTP 503 without a token; "junk"
# answers HTTP 200 with bytes that are not a time-stamp reply; "silent"
# reads the first request and never answers. Every request is logged to
# WORK-DIR/requests.log.
use strict;
use warnings;
use IO::Socket::INET;

my ($port_file, $work, $mode, $dashes, @reply_options) = @ARGV;
die "usage: time-stamp-server.pl PORT-FILE WORK-DIR answer|fail|junk|silent -- OPTIONS...\n"
    unless defined $dashes && $dashes eq '--' && $mode =~ /^(answer|fail|junk|silent)$/;

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp',
                                   Listen => 5, ReuseAddr => 1) or die "listen: $!\n";
open(my $out, '>', "$port_file.new") or die "$port_file: $!\n";
print $out $server->sockport(), "\n";
close $out;
rename "$port_file.new", $port_file or die "$port_file: $!\n";

while (my $client = $server->accept()) {
    binmode $client;
    my ($request, %header) = (scalar <$client>);
    while (defined(my $line = <$client>)) {
        $line =~ s/\r?\n$//;
        last if $line eq '';
        $header{lc $1} = $2 if $line =~ /^([^:]+):\s*(.*)$/;
    }
    my $length = $header{'content-length'} // 0;
    my $query = '';
    while (length($query) < $length) {
        my $got = read($client, $query, $length - length($query), length($query));
        last unless $got;
    }
    open(my $log, '>>', "$work/requests.log") or die;
    print $log ($request // "(nothing)\n");
    close $log;
    sleep 3600 if $mode eq 'silent';

    my ($status, $body) = ('503 Service Unavailable', '');
    ($status, $body) = ('200 OK', "no time stamp here\n") if $mode eq 'junk';
    if ($mode eq 'answer') {
        open(my $q, '>', "$work/query.tsq") or die;
        binmode $q;
        print $q $query;
        close $q;
        unlink "$work/reply.tsr";
        if (system('openssl', 'ts', '-reply', '-queryfile', "$work/query.tsq", '-out', "$work/reply.tsr",
                   @reply_options) == 0 && open(my $r, '<', "$work/reply.tsr")) {
            binmode $r;
            local $/;
            $body = <$r>;
            close $r;
            $status = '200 OK';
        }
    }
    print $client "HTTP/1.0 $status\r\nContent-Type: application/timestamp-reply\r\n",
                  "Content-Length: ", length($body), "\r\nConnection: close\r\n\r\n", $body;
    close $client;
}

! Format oracle. "fio_oracle write fio_cases.txt" prints every write case
! with the Fortran runtime, each after a line "#<case number>" (a failed
! write adds "#!"); "fio_oracle read fio_read_cases.txt" reads every input
! case and prints the values read (reals as their bits in hex) or "!eof" /
! "!err". The record I/O tests compare the layer's results with these.
program fio_oracle
  implicit none
  character(len=16) :: mode
  character(len=512) :: path

  call get_command_argument(1, mode)
  call get_command_argument(2, path)
  if (mode == 'read') then
    call do_read(path)
  else
    call do_write(path)
  end if

contains

subroutine do_write(path)
  character(len=*), intent(in) :: path
  character(len=2048) :: line, vals, fmt, tok
  character(len=64) :: kinds, shape
  character(len=256) :: sa(40)
  integer :: sl(40), ia(40), ni, nr, nd, nl, ns, k, p, q, j, ios, u, ncase
  real :: ra(40)
  double precision :: da(40)
  logical :: la(40)

  open(newunit=u, file=trim(path), status='old', action='read')
  ncase = 0
  do
    read(u, '(a)', iostat=ios) line
    if (ios /= 0) exit
    ncase = ncase + 1
    p = index(line, '|')
    kinds = line(1:p-1)
    line = line(p+1:)
    q = index(line, '|')
    vals = line(1:q-1)
    fmt = line(q+1:)
    ni = 0; nr = 0; nd = 0; nl = 0; ns = 0
    do k = 1, len_trim(kinds)
      q = index(vals, '~')
      if (q == 0) then
        tok = vals
        vals = ''
      else
        tok = vals(1:q-1)
        vals = vals(q+1:)
      end if
      select case (kinds(k:k))
      case ('i')
        ni = ni + 1; read(tok, *) ia(ni)
      case ('r')
        nr = nr + 1; read(tok, *) ra(nr)
      case ('d')
        nd = nd + 1; read(tok, *) da(nd)
      case ('l')
        nl = nl + 1; la(nl) = tok(1:1) == 'T'
      case ('s')
        ns = ns + 1; sa(ns) = tok; sl(ns) = len_trim(tok)
      end select
    end do
    ! The shape: kinds with runs collapsed ("iddd" -> "id").
    shape = ''
    j = 0
    do k = 1, len_trim(kinds)
      if (j == 0) then
        j = 1; shape(1:1) = kinds(k:k)
      else if (kinds(k:k) /= shape(j:j)) then
        j = j + 1; shape(j:j) = kinds(k:k)
      end if
    end do
    if (kinds == 'dsdsd') shape = 'dsdsd'
    if (kinds == 'sisli') shape = 'sisli'
    write(*, '(a,i0)') '#', ncase
    ios = 0
    if (trim(fmt) == '*') then
      select case (trim(shape))
      case ('i'); write(*, *, iostat=ios) ia(1:ni)
      case ('r'); write(*, *, iostat=ios) ra(1:nr)
      case ('d'); write(*, *, iostat=ios) da(1:nd)
      case ('l'); write(*, *, iostat=ios) la(1:nl)
      case ('s'); write(*, *, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns)
      case ('si'); write(*, *, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni)
      case ('sisli'); write(*, *, iostat=ios) sa(1)(1:sl(1)), ia(1), sa(2)(1:sl(2)), la(1), ia(2)
      case default; ios = 1
      end select
    else
      select case (trim(shape))
      case (''); write(*, fmt, iostat=ios)
      case ('i'); write(*, fmt, iostat=ios) ia(1:ni)
      case ('r'); write(*, fmt, iostat=ios) ra(1:nr)
      case ('d'); write(*, fmt, iostat=ios) da(1:nd)
      case ('l'); write(*, fmt, iostat=ios) la(1:nl)
      case ('s'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns)
      case ('di'); write(*, fmt, iostat=ios) da(1:nd), ia(1:ni)
      case ('dli'); write(*, fmt, iostat=ios) da(1:nd), la(1:nl), ia(1:ni)
      case ('id'); write(*, fmt, iostat=ios) ia(1:ni), da(1:nd)
      case ('is'); write(*, fmt, iostat=ios) ia(1:ni), (sa(j)(1:sl(j)), j = 1, ns)
      case ('sd'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), da(1:nd)
      case ('si'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni)
      case ('sid'); write(*, fmt, iostat=ios) (sa(j)(1:sl(j)), j = 1, ns), ia(1:ni), da(1:nd)
      case ('dsdsd'); write(*, fmt, iostat=ios) da(1), sa(1)(1:sl(1)), da(2), sa(2)(1:sl(2)), da(3)
      case default; ios = 1
      end select
    end if
    if (ios /= 0) write(*, '(a)') '#!'
  end do
end subroutine do_write

subroutine do_read(path)
  character(len=*), intent(in) :: path
  character(len=2048) :: line, fmt, text
  character(len=:), allocatable :: recs(:)
  character(len=8) :: sa(40)
  integer :: ia(40), n, k, p, q, ios, u, ncase, nrec, l, j, cnt
  real :: ra(40)
  double precision :: da(40)
  logical :: la(40)
  character :: kind

  open(newunit=u, file=trim(path), status='old', action='read')
  ncase = 0
  do
    line = ''
    read(u, '(a)', advance='no', size=n, iostat=ios) line
    if (is_iostat_end(ios)) exit
    ncase = ncase + 1
    kind = line(1:1)
    p = index(line, '|')
    read(line(2:p-1), *) cnt
    q = index(line(p+1:), '|') + p
    fmt = line(p+1:q-1)
    text = line(q+1:n)
    n = n - q
    ! "\t" stands for a tab
    do
      k = index(text(1:n), '\t')
      if (k == 0) exit
      text = text(1:k-1) // char(9) // text(k+2:)
      n = n - 1
    end do
    ! records separated by "^", padded to the longest
    nrec = 1; l = 0; j = 0
    do k = 1, n
      if (text(k:k) == '^') then
        nrec = nrec + 1; l = max(l, j); j = 0
      else
        j = j + 1
      end if
    end do
    l = max(l, j, 1)
    if (allocated(recs)) deallocate(recs)
    allocate(character(len=l) :: recs(nrec))
    recs = ''
    j = 1; p = 1
    do k = 1, n
      if (text(k:k) == '^') then
        j = j + 1; p = 1
      else
        recs(j)(p:p) = text(k:k); p = p + 1
      end if
    end do
    ia = -7; ra = -7; da = -7; la = .false.; sa = 'zzzzzzzz'
    if (trim(fmt) == '*') then
      select case (kind)
      case ('i'); read(recs, *, iostat=ios) ia(1:cnt)
      case ('r'); read(recs, *, iostat=ios) ra(1:cnt)
      case ('d'); read(recs, *, iostat=ios) da(1:cnt)
      case ('l'); read(recs, *, iostat=ios) la(1:cnt)
      case ('s'); read(recs, *, iostat=ios) sa(1:cnt)
      end select
    else
      select case (kind)
      case ('i'); read(recs, fmt, iostat=ios) ia(1:cnt)
      case ('r'); read(recs, fmt, iostat=ios) ra(1:cnt)
      case ('d'); read(recs, fmt, iostat=ios) da(1:cnt)
      case ('l'); read(recs, fmt, iostat=ios) la(1:cnt)
      case ('s'); read(recs, fmt, iostat=ios) sa(1:cnt)
      end select
    end if
    write(*, '(a,i0)') '#', ncase
    if (ios < 0) then
      write(*, '(a)') '!eof'
    else if (ios > 0) then
      write(*, '(a)') '!err'
    else
      do k = 1, cnt
        select case (kind)
        case ('i'); write(*, '(i0)') ia(k)
        case ('r'); write(*, '(z8.8)') ra(k)
        case ('d'); write(*, '(z16.16)') da(k)
        case ('l'); write(*, '(l1)') la(k)
        case ('s'); write(*, '(3a)') '[', sa(k), ']'
        end select
      end do
    end if
  end do
end subroutine do_read

end program fio_oracle
